// SPDX-License-Identifier: MIT
#include "display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

#include "texts.hpp"

namespace display {
namespace {

using Clock = std::chrono::steady_clock;

const std::string Prefix = WINE_PREFIX "-display";

// Whatever this test starts ends with it, however it ends. wine starts its
// server, its services and each program's console as orphans; kept as this
// process's descendants, they are among those that CTest's timeout kills.
// A child of its own (the X server, wine's first process) also ends when
// this process does: without its display and its wine, everything in the
// prefix for runs with a display ends too.
[[maybe_unused]] const bool KeepsDescendants = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;

// In a child just forked: ends it with the test, which is Parent.
void EndWithParent(pid_t Parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != Parent) {
    _exit(127);  // the test ended before the call
  }
}

struct Ran {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs a command to its end (at most LimitSeconds) with its output and
// errors kept apart.
Ran Run(const std::vector<std::string>& Command, const std::string& Display, int LimitSeconds) {
  int Out[2];
  int Err[2];
  if (pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  const pid_t Self = getpid();
  const pid_t Id = fork();
  if (Id == 0) {
    EndWithParent(Self);
    dup2(Out[1], 1);
    dup2(Err[1], 2);
    setenv("DISPLAY", Display.c_str(), 1);
    const std::string Limit = std::to_string(LimitSeconds);
    std::vector<const char*> Arguments{"timeout", Limit.c_str()};
    for (const std::string& Word : Command) {
      Arguments.push_back(Word.c_str());
    }
    Arguments.push_back(nullptr);
    execvp("timeout", const_cast<char* const*>(Arguments.data()));
    _exit(127);
  }
  close(Out[1]);
  close(Err[1]);
  Ran Got;
  std::array<pollfd, 2> Watch{{{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}}};
  while (Watch[0].fd >= 0 || Watch[1].fd >= 0) {
    poll(Watch.data(), Watch.size(), -1);
    for (std::size_t I = 0; I < 2; ++I) {
      if ((Watch[I].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char Buffer[4096];
      const ssize_t Count = read(Watch[I].fd, Buffer, sizeof Buffer);
      if (Count > 0) {
        (I == 0 ? Got.Out : Got.Err).append(Buffer, static_cast<std::size_t>(Count));
      } else {
        close(Watch[I].fd);
        Watch[I].fd = -1;
      }
    }
  }
  int Status = 0;
  waitpid(Id, &Status, 0);
  Got.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return Got;
}

std::string Decoded(const std::string& Digits) {
  std::string Text;
  for (std::size_t I = 0; I + 1 < Digits.size(); I += 2) {
    Text += static_cast<char>(std::stoi(Digits.substr(I, 2), nullptr, 16));
  }
  return Text;
}

std::string Encoded(const std::string& Text) {
  constexpr const char* Digits = "0123456789abcdef";
  std::string Hex;
  for (const unsigned char C : Text) {
    Hex += Digits[C >> 4U];
    Hex += Digits[C & 0xFU];
  }
  return Hex;
}

}  // namespace

VirtualDisplay::VirtualDisplay() { Begin(); }

VirtualDisplay::~VirtualDisplay() { End(); }

void VirtualDisplay::Renew() {
  End();
  Begin();
}

void VirtualDisplay::Begin() {
  Name.clear();
  // A display number of this process's own: left to pick the lowest free
  // one, servers started side by side (other checkouts' tests too) take the
  // same few numbers, and one that is ending removes the sockets of the next.
  for (int Try = 0; Try < 100 && Name.empty(); ++Try) {
    const std::string Wanted = ":" + std::to_string(100 + (getpid() + Try * 131) % 9000);
    int Ready[2];
    if (pipe2(Ready, O_CLOEXEC) != 0) {
      return;
    }
    const pid_t Self = getpid();
    Server = fork();
    if (Server == 0) {
      EndWithParent(Self);
      close(Ready[0]);
      const int Fd = dup(Ready[1]);  // without close-on-exec
      const std::string Number = std::to_string(Fd);
      // No reset when the last client leaves: the display stays as it is
      // between wine's connections and xdotool's.
      execlp("Xvfb", "Xvfb", Wanted.c_str(), "-displayfd", Number.c_str(), "-noreset", "-nolisten",
             "tcp", "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(Ready[1]);
    // Xvfb writes its display number once it takes connections, and ends at
    // once if the number is taken. The pipe stays open: a failed write of the
    // number would end the server.
    Notice = Ready[0];
    char Number[16] = {};
    if (read(Notice, Number, sizeof Number - 1) > 0) {
      Name = Wanted;
    } else {
      waitpid(Server, nullptr, 0);
      Server = -1;
      close(Notice);
      Notice = -1;
    }
  }
  StopWine();  // one left from an earlier display would hold on to that
}

void VirtualDisplay::End() {
  StopWine();
  if (Server > 0) {
    kill(Server, SIGTERM);
    waitpid(Server, nullptr, 0);
    Server = -1;
  }
  close(Notice);
  Notice = -1;
}

std::string VirtualDisplay::FindWindow(const std::string& Title) const {
  for (int Try = 0;; ++Try) {
    const Ran Got = Run({"xdotool", "search", "--name", "^" + Title + "$"}, Name, 10);
    // Nothing found is status 1 with nothing said; a display that cannot be
    // reached is status 1 too, with the reason on standard error.
    if (Got.Status == 1 && Got.Err.empty()) {
      return "";
    }
    if (Got.Status == 0) {
      return Got.Out.substr(0, Got.Out.find('\n'));
    }
    // A window that went away while xdotool looked at it (wine makes and
    // drops windows of its own): look again.
    if (Got.Err.find("BadWindow") == std::string::npos || Try == 10) {
      throw std::runtime_error("xdotool search failed (" + std::to_string(Got.Status) +
                               "): " + Got.Err);
    }
  }
}

void VirtualDisplay::PressReturn(const std::string& Window) const {
  // Xvfb runs no window manager, so the window cannot be activated; the key
  // is sent to it. (xdotool warns about the missing focus: not a failure.)
  const Ran Got = Run({"xdotool", "key", "--window", Window, "Return"}, Name, 10);
  if (Got.Status != 0) {
    throw std::runtime_error("xdotool key failed (" + std::to_string(Got.Status) + "): " + Got.Err);
  }
}

void VirtualDisplay::StopWine() {
  const std::string Wine = "WINEPREFIX='" + Prefix + "' ";
  const std::string Command = Wine + "wineserver --kill 2>/dev/null; " + Wine + "wineserver --wait";
  if (std::system(Command.c_str()) != 0) {
    throw std::runtime_error("wineserver did not stop");
  }
}

Child StartUnderWine(const VirtualDisplay& On, const std::vector<std::string>& Command,
                     const std::string& Folder, bool Talk) {
  int In[2] = {-1, -1};
  int Out[2] = {-1, -1};
  if (Talk && (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe");
  }
  Child Started;
  const pid_t Self = getpid();
  Started.Id = fork();
  if (Started.Id == 0) {
    EndWithParent(Self);
    const int Nothing = open("/dev/null", O_RDWR);
    dup2(Talk ? In[0] : Nothing, 0);
    dup2(Talk ? Out[1] : Nothing, 1);
    dup2(Nothing, 2);
    if (!Folder.empty() && chdir(Folder.c_str()) != 0) {
      _exit(127);
    }
    setenv("WINEPREFIX", Prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=", 1);
    setenv("DISPLAY", On.Name.c_str(), 1);
    std::vector<const char*> Arguments;
    for (const std::string& Word : Command) {
      Arguments.push_back(Word.c_str());
    }
    Arguments.push_back(nullptr);
    execvp(Arguments[0], const_cast<char* const*>(Arguments.data()));
    _exit(127);
  }
  if (Talk) {
    close(In[0]);
    close(Out[1]);
    Started.ToChild = In[1];
    Started.FromChild = Out[0];
  }
  return Started;
}

Driver::Driver(const VirtualDisplay& On)
    : Helper(StartUnderWine(On, {"wine", WINDOW_DRIVER}, "", true)) {}

Driver::~Driver() {
  close(Helper.ToChild);  // it ends at the end of its input
  close(Helper.FromChild);
  const auto Deadline = Clock::now() + 10s;
  while (waitpid(Helper.Id, nullptr, WNOHANG) == 0) {
    if (Clock::now() > Deadline) {
      kill(Helper.Id, SIGKILL);
      waitpid(Helper.Id, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

Driver::Reply Driver::Ask(const std::string& Request, std::chrono::milliseconds Limit) {
  const std::string Line = Request + "\n";
  if (write(Helper.ToChild, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) {
    throw std::runtime_error("the window driver is gone");
  }
  const auto Deadline = Clock::now() + Limit;
  std::size_t End = 0;
  while ((End = Pending.find('\n')) == std::string::npos) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    pollfd Watch{Helper.FromChild, POLLIN, 0};
    if (Left.count() <= 0 || poll(&Watch, 1, static_cast<int>(Left.count())) <= 0) {
      throw std::runtime_error("the window driver did not answer " + Request);
    }
    char Buffer[4096];
    const ssize_t Count = read(Helper.FromChild, Buffer, sizeof Buffer);
    if (Count <= 0) {
      throw DriverEnded("the window driver ended at " + Request);
    }
    Pending.append(Buffer, static_cast<std::size_t>(Count));
  }
  std::string Said = Pending.substr(0, End);
  Pending.erase(0, End + 1);
  if (!Said.empty() && Said.back() == '\r') {
    Said.pop_back();
  }
  const std::size_t Space = Said.find(' ');
  Reply Got{Said.substr(0, Space), Space == std::string::npos ? "" : Said.substr(Space + 1)};
  if (Got.Word == "error") {
    throw std::runtime_error("the window driver could not " + Request + ": " + Got.Rest);
  }
  return Got;
}

bool Driver::Ready() { return Ask("ready", 120s).Word == "ok"; }

std::unique_ptr<Driver> ReadyDriver(VirtualDisplay& On) {
  // On a busy machine wine may end the helper before its first word, or not
  // bring its services up within a minute.
  for (int Start = 1;; ++Start) {
    std::string Spoilt = "wine's services did not start in time";
    try {
      auto Helper = std::make_unique<Driver>(On);
      if (Helper->Ready()) {
        return Helper;
      }
    } catch (const DriverEnded& Ended) {
      Spoilt = Ended.what();
    }
    if (Start == 3) {
      throw std::runtime_error(Spoilt);
    }
    std::fprintf(stderr, "%s: starting wine again\n", Spoilt.c_str());
    On.Renew();
  }
}

std::string Driver::Box() {
  const Reply Got = Ask("box");
  return Got.Word == "ok" ? Decoded(Got.Rest) : "";
}

std::string AsShown(const std::string& Text) {
  return std::regex_replace(Text, std::regex(" +\n"), "\n");
}

bool IsBoxOf(const std::string& Box, int Number) {
  // Error: the system's title, as the program gives none of its own.
  const std::string Head = "Error\n[icon]\n[OK]\n";
  return Box.starts_with(Head) &&
         std::regex_match(Box.substr(Head.size()), std::regex(texts::ReportPattern(Number)));
}

ConsoleWindow::ConsoleWindow(VirtualDisplay& On, const std::string& Program, Opener How,
                             const std::string& Folder)
    : Display(On), Started(Program), Way(How), Where(Folder) {
  Open();
}

ConsoleWindow::~ConsoleWindow() { Stop(); }

void ConsoleWindow::Open() {
  // The window opens once wine's services run: before, its console could
  // come without a window.
  Helper = ReadyDriver(Display);
  Window = Way == Opener::Wineconsole
               ? StartUnderWine(Display, {"wineconsole", Started}, Where)
               : StartUnderWine(Display, {"wine", "start", "/unix", Started}, Where);
}

void ConsoleWindow::Stop() {
  // Whatever still runs ends with wine (VirtualDisplay::StopWine).
  kill(Window.Id, SIGKILL);
  waitpid(Window.Id, nullptr, 0);
  Helper.reset();
}

bool ConsoleWindow::Attach(const std::string& ProcessName) {
  for (int Start = 1;; ++Start) {
    const Driver::Reply Got = Helper->Ask("attach " + ProcessName, 120s);
    if (Got.Word == "ok") {
      return true;
    }
    // Its first write found no console: the program had none to use.
    const bool Spoilt = Got.Word == "broken" || (Got.Word == "ended" && Got.Rest == "101");
    if (!Spoilt || Start == 3) {
      Last = Got.Word + " " + Got.Rest;
      return false;
    }
    // Everything anew: wine, and the display it drew on.
    std::fprintf(stderr, "wine gave %s no console window (%s %s): starting it again\n",
                 ProcessName.c_str(), Got.Word.c_str(), Got.Rest.c_str());
    Stop();
    Display.Renew();
    Open();
  }
}

void ConsoleWindow::Hold() { Helper->Ask("hold"); }

void ConsoleWindow::Type(const std::string& Keys) { Helper->Ask("type " + Encoded(Keys)); }

void ConsoleWindow::Enter(const std::string& Keys) { Type(Keys + "\n"); }

std::string ConsoleWindow::Text() {
  Last = Decoded(Helper->Ask("screen").Rest);
  return Last;
}

std::string ConsoleWindow::Title() { return Decoded(Helper->Ask("title").Rest); }

bool ConsoleWindow::WaitForTitle(const std::string& Expected, std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (Title() != Expected) {
    if (Clock::now() > Deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool ConsoleWindow::WaitUntilInputTaken(std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (Helper->Ask("queue").Rest != "0") {
    if (Clock::now() > Deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool ConsoleWindow::WaitForText(const std::string& Expected, std::chrono::milliseconds Limit) {
  return WaitUntil([&Expected](const std::string& Shown) { return Shown == Expected; }, Limit);
}

bool ConsoleWindow::WaitForTextEnding(const std::string& End, std::chrono::milliseconds Limit) {
  return WaitUntil([&End](const std::string& Shown) { return Shown.ends_with(End); }, Limit);
}

bool ConsoleWindow::WaitUntil(const std::function<bool(const std::string&)>& Shows,
                              std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (!Shows(Text())) {
    if (Clock::now() > Deadline || !Helper->Box().empty()) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int ConsoleWindow::Status(std::chrono::milliseconds Limit) {
  const Driver::Reply Got = Helper->Ask("status " + std::to_string(Limit.count()), Limit + 30s);
  return Got.Word == "ended" ? std::stoi(Got.Rest) : -1;
}

void ConsoleWindow::Close() { Helper->Ask("close"); }

std::string ConsoleWindow::WaitForBox(const std::string& UnlessEnding,
                                      std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  for (;;) {
    std::string Box = Helper->Box();
    if (!Box.empty() || Status(0ms) != -1 || Clock::now() > Deadline ||
        (!UnlessEnding.empty() && Text().ends_with(UnlessEnding))) {
      return Box;
    }
    std::this_thread::sleep_for(20ms);
  }
}

void ConsoleWindow::AnswerBox() {
  const std::string Box = Display.FindWindow("Error");
  if (Box.empty()) {
    throw std::runtime_error("no box to answer");
  }
  Display.PressReturn(Box);
  const auto Deadline = Clock::now() + 20s;
  while (!Helper->Box().empty()) {
    if (Clock::now() > Deadline) {
      throw std::runtime_error("the box stayed after Return");
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace display
