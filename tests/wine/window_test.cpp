// SPDX-License-Identifier: MIT
// The Windows programs in a real console window: wine's own (wineconsole)
// on a virtual display, typed into and read back exactly by a helper inside
// wine (wine/window_driver.cpp). Each test reads what the window shows.
//
// Found here beyond the earlier notes on wine:
// - Console handles opened while attached (CONIN$, CONOUT$) still type and
//   read after FreeConsole, and a process that only holds them is not
//   counted by GetConsoleProcessList. The helper must not be attached when
//   a dialogue ends normally: a second process on the console would keep the
//   program from staying on view.
// - A console's window and text live as long as any process is attached to
//   it: the helper attaches ("hold") to read the last lines of a program
//   whose window closes at its end (Ctrl+C, an error).
// - xdotool's keys reach the console window only while it has the focus; a
//   second window (another console) takes it, and that console then ignored
//   key records too. Keys are typed as key records only.
// - xdotool windowclose leaves the program running; the close button's
//   message (WM_SYSCOMMAND SC_CLOSE to GetConsoleWindow()) ends it, and a
//   program kept on view then ends with 0.
// - "wine start /unix PROGRAM.exe" gives the program a console window of its
//   own from an opener (start.exe) that has ended before the dialogue does.
// - The box's parts can be read as windows: its text, that it has an icon,
//   and its OK button. Which icon cannot be told: an icon handle means
//   nothing in another process, and the pixels of another process's window
//   read back blank, from its own DC and from the screen's.
// - A line longer than the window wraps onto the next row.
// - On a busy machine a console opened while wine's services are still
//   starting may come without a window: the program's standard handles are
//   then invalid (error 6) and it ends with 101 at its first prompt. The
//   helper waits for the services first (ConsoleWindow::Attach also begins
//   a start spoilt that way again).
// - wineconsole ends with the program's status (100, 106, 255 measured); the
//   tests take it from the program's own process, through the helper.
// Ctrl+Break cannot be made under wine 8 (windows_test gives the handler the
// event directly).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "display.hpp"
#include "json.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using namespace std::chrono_literals;
using display::ConsoleWindow;

std::string ExeName(const std::string& Program) { return Program + ".exe"; }

// One display for all tests; wine is restarted between them, so that nothing
// one test left running is found by the next.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Display = new display::VirtualDisplay(); }
  static void TearDownTestSuite() {
    delete Display;
    Display = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(Display->Name.empty()) << "Xvfb did not start"; }
  void TearDown() override { display::VirtualDisplay::StopWine(); }

  static display::VirtualDisplay* Display;
};

display::VirtualDisplay* WindowTest::Display = nullptr;

// Attaches to the program and holds on to its console, so that the window's
// last text can be read after a program whose window closes with it.
void HoldOn(ConsoleWindow& Window, const std::string& Program) {
  if (!Window.Attach(ExeName(Program))) {
    throw std::runtime_error("no console of " + Program + " to hold: " + Window.Shown());
  }
  Window.Hold();
}

// The title of a window kept on view after a normal end.
std::string KeptTitle(const std::string& Program) { return Program + ": ended, close this window"; }

// Once the title says that the window is kept, a key pressed there is
// taken and does nothing: the program runs on, the window's text stays.
void ExpectKeptOnView(ConsoleWindow& Window, const std::string& Program, const std::string& Shown) {
  ASSERT_TRUE(Window.WaitForTitle(KeptTitle(Program))) << ::testing::PrintToString(Window.Title());
  Window.Enter("x");
  ASSERT_TRUE(Window.WaitUntilInputTaken())
      << "the keys stayed in the console's input; status " << Window.Status(0ms);
  EXPECT_EQ(Window.Status(0ms), -1) << "ended without being closed";
  EXPECT_EQ(Window.Text(), Shown);
}

// The documents for Windows users say what that title shows.
TEST(KeptTitleDocuments, QuoteTheTitle) {
  for (const char* Document : {"README.md", "packaging/README.txt.in"}) {
    std::ifstream File(std::string(SOURCE_DIR) + "/" + Document);
    ASSERT_TRUE(File) << Document;
    const std::string Text{std::istreambuf_iterator<char>(File), {}};
    EXPECT_NE(Text.find(KeptTitle("vacation")), std::string::npos) << Document;
  }
}

struct Dialogue {
  std::string Name;                // of the program
  std::vector<std::string> Lines;  // typed, each followed by Return
  std::string Shown;               // the window at the end

  friend void PrintTo(const Dialogue& D, std::ostream* To) { *To << D.Name; }
};

using texts::TemperaturePrompt;
using texts::TwoNumbersPrompt;

// One dialogue for every program the build makes: its family's runs in a
// window (tests/families/), which the programs of a family take in turn.
std::vector<Dialogue> Dialogues() {
  std::vector<Dialogue> Each;
  std::map<std::string, std::size_t> Earlier;  // by family
  for (const programs::Program& P : programs::All) {
    const json::Value& Runs = programs::Cases(P)["window"]["runs"];
    if (Runs.Items().empty()) {
      throw std::invalid_argument(Runs.Where + ": no runs in a window");
    }
    const json::Value& Run = Runs.Items()[Earlier[P.Family]++ % Runs.Items().size()];
    Each.push_back(
        {.Name = P.Name, .Lines = Run["lines"].Strings(), .Shown = Run["shown"].String()});
  }
  return Each;
}

class DialogueTest : public WindowTest, public ::testing::WithParamInterface<Dialogue> {};

// After a normal end the window and its text stay, and the program waits
// until the window is closed; then it ends with 0.
TEST_P(DialogueTest, ShownWithBackspaceEditingAndKeptOnView) {
  const Dialogue& D = GetParam();
  ConsoleWindow Window(*Display, programs::Path(D.Name));
  ASSERT_TRUE(Window.Attach(ExeName(D.Name))) << Window.Shown();
  for (const std::string& Line : D.Lines) {
    Window.Enter(Line);
  }
  ASSERT_TRUE(Window.WaitForText(D.Shown)) << Window.Shown();
  ExpectKeptOnView(Window, D.Name, D.Shown);
  Window.Close();
  EXPECT_EQ(Window.Status(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogueTest, ::testing::ValuesIn(Dialogues()),
                         [](const auto& Info) { return Info.param.Name; });

// A window whose opener ended before the dialogue did is still the
// program's own.
TEST_F(WindowTest, KeptOnViewWhenTheOpenerHasEnded) {
  ConsoleWindow Window(*Display, programs::Path("eithermax"), ConsoleWindow::Opener::EndedLauncher);
  ASSERT_TRUE(Window.Attach("eithermax.exe")) << Window.Shown();
  ASSERT_TRUE(Window.WaitForText(TwoNumbersPrompt));
  Window.Enter("1 2");
  ASSERT_TRUE(Window.WaitForText(TwoNumbersPrompt + "1 2\n2\n")) << Window.Shown();
  ExpectKeptOnView(Window, "eithermax", TwoNumbersPrompt + "1 2\n2\n");
  Window.Close();
  EXPECT_EQ(Window.Status(20s), 0);
}

// cmd in a console window, in a folder of the test's own.
class CmdTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    char Name[] = "/tmp/window_test.XXXXXX";
    ASSERT_NE(mkdtemp(Name), nullptr);
    Folder = Name;
    // The programs sit there too: a line longer than the window would wrap.
    for (const char* Program : {"strictmax", "sportpick"}) {
      std::filesystem::copy_file(programs::Path(Program), Folder + "/" + ExeName(Program));
    }
    Window = std::make_unique<ConsoleWindow>(*Display, "cmd", ConsoleWindow::Opener::Wineconsole,
                                             Folder);
    ASSERT_TRUE(Window->Attach("cmd.exe")) << Window->Shown();
    ASSERT_TRUE(Window->WaitForTextEnding(Prompt())) << Window->Shown();
  }
  void TearDown() override {
    Window.reset();
    WindowTest::TearDown();
    std::filesystem::remove_all(Folder);
  }

  // cmd's prompt: its folder, on drive Z:.
  [[nodiscard]] std::string Prompt() const {
    std::string Path = "Z:" + Folder + ">";
    std::replace(Path.begin(), Path.end(), '/', '\\');
    return Path;
  }

  std::string Folder;
  std::unique_ptr<ConsoleWindow> Window;
};

// Started from cmd, the program shares the window with cmd: it ends at once
// and cmd's prompt follows, under cmd's title.
TEST_F(CmdTest, ReturnsToItsPromptWithStatus0) {
  const std::string Title = Window->Title();
  std::string Shown = Window->Shown();
  Window->Enter("strictmax.exe");
  Shown += "strictmax.exe\n" + TwoNumbersPrompt;
  ASSERT_TRUE(Window->WaitForText(Shown)) << Window->Shown();
  Window->Enter("4 4");
  Shown += "4 4\n4\n\n" + Prompt();
  ASSERT_TRUE(Window->WaitForText(Shown, 10s)) << Window->Shown();
  EXPECT_EQ(Window->Title(), Title);
  Window->Enter("echo %ERRORLEVEL%");
  Shown += "echo %ERRORLEVEL%\n0\n\n" + Prompt();
  EXPECT_TRUE(Window->WaitForText(Shown)) << Window->Shown();
}

// Whether a person is there to see a box is told by standard input alone:
// with errors redirected the box still shows; with input redirected the
// report is on the console, with no box.
TEST_F(CmdTest, TheBoxFollowsStandardInput) {
  const std::string Program = "sportpick.exe";
  Window->Enter(Program + " 2>err.txt");
  ASSERT_TRUE(Window->WaitForTextEnding(TemperaturePrompt)) << Window->Shown();
  Window->Enter("warm");
  const std::string Box = Window->WaitForBox(Prompt());
  EXPECT_TRUE(display::IsBoxOf(Box, 106)) << ::testing::PrintToString(Box);
  if (!Box.empty()) {
    Window->AnswerBox();
  }
  ASSERT_TRUE(Window->WaitForTextEnding(TemperaturePrompt + "warm\n\n" + Prompt()))
      << Window->Shown();
  EXPECT_EQ(std::filesystem::file_size(Folder + "/err.txt"), 0);

  {
    std::FILE* Input = std::fopen((Folder + "/in.txt").c_str(), "w");
    ASSERT_NE(Input, nullptr);
    std::fputs("warm\r\n", Input);
    std::fclose(Input);
  }
  const std::string Before = Window->Text();
  Window->Enter(Program + " <in.txt");
  // The report starts on a line of its own; the window keeps no blank at
  // the end of a row the cursor has left.
  const std::string Head =
      Before + Program + " <in.txt\n" + TemperaturePrompt.substr(0, TemperaturePrompt.size() - 1);
  const std::string Tail = "\n\n" + Prompt();
  ASSERT_TRUE(Window->WaitUntil([&](const std::string& Now) {
    return Now.starts_with(Head) && Now.size() > Head.size() + Tail.size() && Now.ends_with(Tail);
  })) << ::testing::PrintToString(Window->Shown());
  const std::string Report =
      Window->Shown().substr(Head.size(), Window->Shown().size() - Head.size() - Tail.size());
  EXPECT_TRUE(std::regex_match(Report, std::regex("\n" + texts::ReportPattern(106))))
      << ::testing::PrintToString(Report);
  EXPECT_EQ(Display->FindWindow("Error"), "");
}

// Each family's window cases of Kind (tests/families/), made into cases
// for the family's first program, which stands for the family.
template <typename Case, typename Make>
std::vector<Case> FirstOfEachFamily(std::string_view Kind, Make Made) {
  std::vector<Case> All;
  std::set<std::string> Seen;
  for (const programs::Program& P : programs::All) {
    if (Seen.insert(P.Family).second) {
      for (const json::Value& Row : programs::Cases(P)["window"][Kind].Items()) {
        All.push_back(Made(P, Row));
      }
    }
  }
  return All;
}

struct EndCase {
  std::string Name;
  std::string Typed;  // then Return
  int Status;
  std::string Shown;  // the window behind the box, and after

  friend void PrintTo(const EndCase& C, std::ostream* To) {
    *To << C.Name << " " << ::testing::PrintToString(C.Typed);
  }
};

class ErrorEndTest : public WindowTest, public ::testing::WithParamInterface<EndCase> {};

// The box shows the report over the window while the program waits; Return
// closes it and the program ends with the error's number.
TEST_P(ErrorEndTest, BoxOverTheWindowUntilReturn) {
  const EndCase& C = GetParam();
  ConsoleWindow Window(*Display, programs::Path(C.Name));
  HoldOn(Window, C.Name);
  Window.Enter(C.Typed);
  const std::string Box = Window.WaitForBox();
  ASSERT_FALSE(Box.empty()) << "no box; status " << Window.Status(0ms) << "; window "
                            << ::testing::PrintToString(Window.Text());
  EXPECT_TRUE(display::IsBoxOf(Box, C.Status)) << ::testing::PrintToString(Box);
  EXPECT_EQ(Window.Text(), C.Shown);
  EXPECT_EQ(Window.Status(0ms), -1) << "ended before the box was closed";
  Window.AnswerBox();
  EXPECT_EQ(Window.Status(20s), C.Status);
  EXPECT_EQ(Window.Text(), C.Shown);
}

// Ctrl+Z alone on a line ends input: Enter has already shown its line end,
// so no blank line follows ^Z. Within a line it is no end, but a character.
INSTANTIATE_TEST_SUITE_P(Ends, ErrorEndTest,
                         ::testing::ValuesIn(FirstOfEachFamily<EndCase>(
                             "ends",
                             [](const programs::Program& P, const json::Value& Row) {
                               return EndCase{P.Name, Row["typed"].String(),
                                              static_cast<int>(Row["status"].Integer()),
                                              Row["shown"].String()};
                             })),
                         [](const auto& Info) { return "Row" + std::to_string(Info.index); });

struct CtrlCCase {
  std::string Name;
  std::string Prompt;
  std::string Typed;  // before Ctrl+C, without Return

  friend void PrintTo(const CtrlCCase& C, std::ostream* To) {
    *To << C.Name << " " << ::testing::PrintToString(C.Typed);
  }
};

class CtrlCTest : public WindowTest, public ::testing::WithParamInterface<CtrlCCase> {};

// Ctrl+C at a prompt or in an answer ends with 255, after a line end; the
// window would close with the program.
TEST_P(CtrlCTest, EndsWith255AndTheLineEnd) {
  const CtrlCCase& C = GetParam();
  ConsoleWindow Window(*Display, programs::Path(C.Name));
  HoldOn(Window, C.Name);
  ASSERT_TRUE(Window.WaitForText(C.Prompt));
  Window.Type(C.Typed);
  ASSERT_TRUE(Window.WaitForText(C.Prompt + C.Typed));
  Window.Type("\x03");
  EXPECT_EQ(Window.Status(20s), 255);
  EXPECT_EQ(Window.Text(), display::AsShown(C.Prompt + C.Typed + "\n"));
  EXPECT_EQ(Display->FindWindow("Error"), "");
}

// At the first prompt.
INSTANTIATE_TEST_SUITE_P(
    Programs, CtrlCTest,
    ::testing::ValuesIn(FirstOfEachFamily<CtrlCCase>(
        "ctrlC",
        [](const programs::Program& P, const json::Value& Typed) {
          return CtrlCCase{P.Name,
                           programs::Cases(P)["dialogue"]["steps"].Items().at(0)["prompt"].String(),
                           Typed.String()};
        })),
    [](const auto& Info) { return "Row" + std::to_string(Info.index); });

}  // namespace
