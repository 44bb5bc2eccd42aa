// SPDX-License-Identifier: MIT
// The Windows programs' error box, on a virtual display: shown while the
// program waits, answered with Return, and only when a person is at the
// console. (Without a display the report is on the console: the terminal
// tests show that, as the harness gives wine no display.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "harness.hpp"
#include "programs.hpp"

namespace {

// An X server of the test's own, on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int Ready[2];
    if (pipe(Ready) != 0) {
      return;
    }
    Server = fork();
    if (Server == 0) {
      close(Ready[0]);
      const std::string Fd = std::to_string(Ready[1]);
      // No reset when the last client leaves: the display stays as it is
      // between wine's connections and xdotool's.
      execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen",
             "0", "800x600x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(Ready[1]);
    // Xvfb writes its display number once it takes connections. The pipe
    // stays open: a failed write of the number would end the server.
    Notice = Ready[0];
    char Number[16] = {};
    const ssize_t Count = read(Notice, Number, sizeof Number - 1);
    if (Count > 0) {
      Name = ":" + std::string(Number, static_cast<std::size_t>(Count) - 1);
    }
    StopWine();  // one left from an earlier display would hold on to that
  }
  ~VirtualDisplay() {
    StopWine();
    if (Server > 0) {
      kill(Server, SIGTERM);
      waitpid(Server, nullptr, 0);
    }
    close(Notice);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Runs an xdotool command on this display; its output.
  std::string Tool(const std::string& Arguments, int LimitSeconds = 10) const {
    std::string Output;
    const std::string Command = "DISPLAY=" + Name + " timeout " + std::to_string(LimitSeconds) +
                                " xdotool " + Arguments + " 2>/dev/null";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) {
      return Output;
    }
    char Buffer[256];
    while (fgets(Buffer, sizeof Buffer, Pipe) != nullptr) {
      Output += Buffer;
    }
    pclose(Pipe);
    return Output;
  }

  // The window with exactly this title, once it is there; empty after a
  // generous time limit. Between searches Meanwhile runs (the test reads the
  // terminal there, so that wine's console never blocks on a full one). A
  // search can fail at once when a window goes away while it looks (wine
  // makes and drops windows of its own): it is tried again.
  [[nodiscard]] std::string WaitForWindow(const std::string& Title,
                                          const std::function<void()>& Meanwhile) const {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < Deadline) {
      const std::string Found = Tool("search --sync --name '^" + Title + "$'", 1);
      if (!Found.empty()) {
        return Found.substr(0, Found.find('\n'));
      }
      Meanwhile();
    }
    return "";
  }

  // Ends wine, if it runs, in the prefix that the harness uses with a
  // display, and waits until it has gone.
  static void StopWine() {
    const std::string Prefix = "WINEPREFIX='" WINE_PREFIX "-display' ";
    const std::string Command =
        Prefix + "wineserver --kill 2>/dev/null; " + Prefix + "wineserver --wait";
    ASSERT_EQ(std::system(Command.c_str()), 0);
  }

  std::string Name;  // as DISPLAY takes it
  pid_t Server = -1;
  int Notice = -1;
};

const std::string Prompt = "Input the degree celsius: ";

TEST(ErrorBox, ShowsTheReportAndWaitsUntilClosed) {
  const VirtualDisplay Display;
  ASSERT_FALSE(Display.Name.empty()) << "Xvfb did not start";
  harness::Terminal Term(programs::Path("sportpick"), harness::OnTerminal::Both, Display.Name);
  ASSERT_TRUE(Term.WaitFor(Prompt));
  // wine's console, still setting up the terminal when the prompt shows, can
  // drop a key typed at once: the first key is typed again until it echoes.
  bool Echoed = false;
  for (int Try = 0; Try < 5 && !Echoed; ++Try) {
    Term.Type("w");
    Echoed = Term.WaitFor(Prompt + "w", std::chrono::seconds(10));
  }
  ASSERT_TRUE(Echoed) << Term.Screen();
  Term.Type("arm\n");
  ASSERT_TRUE(Term.WaitFor(Prompt + "warm\n", std::chrono::seconds(30))) << Term.Screen();

  // No caption of the program's own: the system's title.
  const std::string Box =
      Display.WaitForWindow("Error", [&Term] { Term.ReadFor(std::chrono::milliseconds(100)); });
  ASSERT_FALSE(Box.empty()) << Term.Screen();
  EXPECT_EQ(Term.Finish(std::chrono::milliseconds(0)), -1) << "ended before the box was closed";
  Display.Tool("key --window " + Box + " Return");
  EXPECT_EQ(Term.Finish(std::chrono::seconds(30)), 106);
  EXPECT_EQ(Term.Screen(), Prompt + "warm\n");  // the report is in the box alone
}

TEST(ErrorBox, RedirectedInputGetsNoBox) {
  const VirtualDisplay Display;
  ASSERT_FALSE(Display.Name.empty()) << "Xvfb did not start";
  harness::Options How;
  How.Feed = {{"warm\n"}};
  How.Display = Display.Name;
  const auto Got = harness::RunPiped(programs::Path("sportpick"), How);
  EXPECT_EQ(Got.Status, 106);
  EXPECT_TRUE(std::regex_match(Got.Err, programs::Report)) << Got.Err;
  EXPECT_EQ(Display.Tool("search --name '^Error$'"), "");
}

}  // namespace
