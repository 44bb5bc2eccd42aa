// SPDX-License-Identifier: MIT
// The programs in a user's own shell rather than a kind one: a file size
// limit with its signal at the default action, answers typed before the
// program asks, a terminal with echo off, a terminal that stops taking
// output while Ctrl+C comes (reached by one name or two), and a pipe nobody
// reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using harness::Options;
using harness::RunPiped;

using programs::WithoutPlaces;
using texts::DayPrompt;
using texts::MonthPrompt;
using texts::TemperaturePrompt;
using texts::TwoNumbersPrompt;
const auto Report = programs::BlankReport;

// A script in the build tree (which may run programs), removed with it.
class Script {
 public:
  explicit Script(const std::string& Text) {
    const int Fd = mkstemp(Name);
    EXPECT_GE(Fd, 0);
    EXPECT_EQ(write(Fd, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
    fchmod(Fd, 0700);
    close(Fd);
  }
  ~Script() { unlink(Name); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  [[nodiscard]] std::string Path() const { return Name; }

 private:
  char Name[32] = "./shell-script-XXXXXX";
};

// The harness starts a program as a shell does: SIGINT, SIGPIPE and SIGXFSZ
// neither ignored nor blocked, unless the row asks for a parent's SIGINT;
// also with a file size limit. (The probe's interpreter sets other signals
// of its own.)
TEST(ShellStart, SignalsAreAsAShellLeavesThem) {
  const Script Probe(
      "#!/usr/bin/perl\nopen(S, '/proc/self/status');\n"
      "while (<S>) { printf(\"%s %x\\n\", $1, hex($2) & 0x1001002) if /^Sig(Blk|Ign):\\s*(\\S+)/; "
      "}\n");
  struct Case {
    harness::Sigint Parent;
    harness::Output Out;
    std::string Shown;
  };
  const std::vector<Case> Cases{
      {harness::Sigint::Default, harness::Output::Pipe, "Blk 0\nIgn 0\n"},
      {harness::Sigint::Default, harness::Output::LimitedFile, "Blk 0\nIgn 0\n"},
      {harness::Sigint::Blocked, harness::Output::Pipe, "Blk 2\nIgn 0\n"},
      {harness::Sigint::Ignored, harness::Output::Pipe, "Blk 0\nIgn 2\n"},
  };
  for (const Case& C : Cases) {
    const auto Row = &C - Cases.data();
    Options How;
    How.Parent = C.Parent;
    How.Out = C.Out;
    How.FileLimit = 4096;
    EXPECT_EQ(RunPiped(Probe.Path(), How).Out, C.Shown) << Row;
    harness::Terminal Term(Probe.Path(), harness::Setup{.Parent = C.Parent});
    EXPECT_EQ(Term.Finish(), 0);
    EXPECT_EQ(Term.Screen(), C.Shown) << Row;
  }
}

// The month question asked Times times, as refused answers ask it again.
std::string MonthPrompts(int Times) {
  std::string Asked;
  for (int I = 0; I < Times; ++I) {
    Asked += MonthPrompt;
  }
  return Asked;
}

// A file size limit is lost output, error 101 with its report, never the
// limit's signal; a report the limit refuses leaves the status its own.
TEST(FileSizeLimit, IsALostWriteNotASignal) {
  const std::string Vacation = programs::Path("vacation");
  Options Output;
  Output.Feed = {{"13\n", 100}};
  Output.Out = harness::Output::LimitedFile;
  Output.FileLimit = 1024;
  const auto Cut = RunPiped(Vacation, Output);
  EXPECT_EQ(Cut.Status, 101);
  EXPECT_EQ(Cut.Out, MonthPrompts(101).substr(0, 1024));
  EXPECT_TRUE(programs::IsReport(Cut.Err, 101)) << Cut.Err;

  Options Errors;
  Errors.Feed = {{"x\n"}};
  Errors.Err = harness::Errors::FileAtLimit;
  Errors.FileLimit = 512;
  const auto Unreported = RunPiped(Vacation, Errors);
  EXPECT_EQ(Unreported.Status, 106);
  EXPECT_EQ(Unreported.Out, MonthPrompt);
  EXPECT_EQ(Unreported.Err, "");
}

// The same limit set by `ulimit -f` in bash, the program's streams redirected
// by the shell.
TEST(FileSizeLimit, SetByTheShell) {
  char Folder[] = "/tmp/shell-limit-XXXXXX";
  ASSERT_NE(mkdtemp(Folder), nullptr);
  const std::string Dir = Folder;
  const std::string Command = "cd " + Dir + " && bash -c 'ulimit -f 1; yes 13 | head -n 100 | " +
                              harness::ShellCommand(programs::Path("vacation")) +
                              " >out.txt 2>err.txt; echo $?'";
  std::FILE* Shell = popen(Command.c_str(), "r");
  ASSERT_NE(Shell, nullptr);
  char Status[16] = {};
  const std::size_t Got = std::fread(Status, 1, sizeof Status - 1, Shell);
  pclose(Shell);
  const auto Read = [&Dir](const char* Name) {
    std::ifstream File(Dir + "/" + Name);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
  };
  EXPECT_EQ(std::string(Status, Got), "101\n");
  EXPECT_EQ(Read("out.txt"), MonthPrompts(101).substr(0, 1024));
  EXPECT_TRUE(programs::IsReport(Read("err.txt"), 101)) << Read("err.txt");
  std::filesystem::remove_all(Dir);
}

// Keys typed once the screen (or, for input on a pipe, the output's pipe)
// ends with After.
struct Keys {
  std::string After;
  std::string Typed;
};

struct ScreenCase {
  std::string Name;
  std::string Program;
  harness::Setup How;
  std::vector<Keys> Steps;
  std::string Screen;
  int Status;
  std::string PipedErrors{};

  friend void PrintTo(const ScreenCase& C, std::ostream* To) { *To << C.Name; }
};

// Lines typed before a prompt was written were echoed before it: they leave
// the cursor after it. With echo off only what the terminal still shows
// moves the cursor: nothing, or with echonl Enter's line end. A prompt
// written after input ended ends its line before the program does, as one
// at which input ends.
const std::vector<ScreenCase> ScreenCases{
    {"TypedAheadBadAnswer",
     "vacation",
     {.TypedAhead = "x\n"},
     {},
     "x\n" + MonthPrompt + "\n" + Report(106),
     106},
    {"TypedAheadBadSecondNumber",
     "strictmax",
     {.TypedAhead = "3 z\n"},
     {},
     "3 z\n" + TwoNumbersPrompt + "\n" + Report(106),
     106},
    {"TypedAheadGoodAnswer",
     "sportpick",
     {.TypedAhead = "25\n"},
     {},
     "25\n" + TemperaturePrompt + "tennis",
     0},
    // Only the line typed ahead was shown before: the next is echoed after.
    {"TypedAheadThenTyped",
     "vacation",
     {.TypedAhead = "3\n"},
     {{DayPrompt, "x\n"}},
     "3\n" + MonthPrompt + DayPrompt + "x\n" + Report(106),
     106},
    {"EchoOffBadAnswer",
     "strictmax",
     {.Echo = false},
     {{TwoNumbersPrompt, "abc\n"}},
     TwoNumbersPrompt + "\n" + Report(106),
     106},
    {"EchoOffButLineEnds",
     "strictmax",
     {.Echo = false, .EchoLineEnd = true},
     {{TwoNumbersPrompt, "abc\n"}},
     TwoNumbersPrompt + "\n" + Report(106),
     106},
    // Ctrl+D hands the answer over with no line end, shown or not: the
    // next question starts on a line of its own.
    {"EchoOffButLineEndsCtrlD",
     "vacation",
     {.Echo = false, .EchoLineEnd = true},
     {{MonthPrompt, "12\x04"}, {"", "\x04"}},
     MonthPrompt + "\n" + DayPrompt + "\n" + Report(100),
     100},
    {"EchoOffDialogue",
     "strictmax",
     {.Echo = false},
     {{TwoNumbersPrompt, "3 7\n"}},
     TwoNumbersPrompt + "7\n",
     0},
    {"EchoOffTypedAhead",
     "vacation",
     {.Echo = false, .TypedAhead = "x\n"},
     {},
     MonthPrompt + "\n" + Report(106),
     106},
    {"ErrorsPipedPromptAfterTheEnd",
     "vacation",
     {.Streams = {.Error = false}},
     {{MonthPrompt, "12\x04"}, {"", "\x04"}},
     MonthPrompt + "12\n" + DayPrompt + "\n",
     100,
     Report(100)},
    {"ErrorsPipedEndAtThePrompt",
     "vacation",
     {.Streams = {.Error = false}},
     {{MonthPrompt, "12\n"}, {DayPrompt, "\x04"}},
     MonthPrompt + "12\n" + DayPrompt + "\n",
     100,
     Report(100)},
};

class ShellScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ShellScreen, ShowsWhatAPersonSees) {
  const ScreenCase& C = GetParam();
  harness::Terminal Term(programs::Path(C.Program), C.How);
  for (const Keys& K : C.Steps) {
    ASSERT_TRUE(Term.WaitFor(K.After)) << Term.Screen();
    Term.Type(K.Typed);
  }
  EXPECT_EQ(Term.Finish(), C.Status);
  EXPECT_EQ(WithoutPlaces(Term.Screen()), C.Screen);
  EXPECT_EQ(WithoutPlaces(Term.PipedErrors()), C.PipedErrors);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellScreen, ::testing::ValuesIn(ScreenCases),
                         [](const auto& Info) { return Info.param.Name; });

// A terminal that stops taking output (Ctrl+S) behind both output and
// error: the report blocks there. SIGINTs sent with kill leave it stopped:
// the first lets the report go on, the second gives that terminal up,
// whichever stream leads to it and by whichever name, and the program ends
// at once with 255. A Ctrl+C typed restarts the output: the report
// finishes after the ^C, on the line the ^C left, which the report ends.
TEST(StoppedTerminal, TwoInterruptsGiveItUp) {
  struct Case {
    const char* Name;
    std::string Redirection;  // a shell's, of the program on the terminal
    int Sent;
    bool Typed;
    int Status;
    std::string Screen;
  };
  const std::vector<Case> Cases{
      {"sent twice", "", 2, false, 255, MonthPrompt},
      {"sent twice, errors through /dev/tty", "2>/dev/tty", 2, false, 255, MonthPrompt},
      {"sent twice, output through /dev/tty", ">/dev/tty", 2, false, 255, MonthPrompt},
      // Ctrl+C drops the echo that the stopped terminal held.
      {"typed once", "", 0, true, 106, MonthPrompt + "^C" + Report(106)},
  };
  for (const Case& C : Cases) {
    const Script Shell("#!/bin/sh\nexec " + harness::ShellCommand(programs::Path("vacation")) +
                       " " + C.Redirection + "\n");
    harness::Terminal Term(C.Redirection.empty() ? programs::Path("vacation") : Shell.Path());
    ASSERT_TRUE(Term.WaitFor(MonthPrompt)) << Term.Screen();
    Term.StopOutput();
    Term.Type("x\n");
    ASSERT_TRUE(Term.WaitUntilBlockedWriting(2)) << C.Name;
    for (int I = 0; I < C.Sent; ++I) {
      ASSERT_TRUE(Term.WaitUntilBlockedWriting(2)) << C.Name << ": SIGINT " << I;
      ASSERT_TRUE(Term.SendInterrupt()) << C.Name;
    }
    if (C.Typed) {
      Term.PressInterrupt();
    }
    EXPECT_EQ(Term.Finish(), C.Status) << C.Name << ": " << Term.Screen();
    EXPECT_EQ(WithoutPlaces(Term.Screen()), C.Screen) << C.Name;
  }
}

// A terminal never read, behind output: refused months given at once fill
// it. Two SIGINTs give the output up, and the line end owed after them is
// not written there.
TEST(UnreadTerminal, TwoInterruptsGiveItUp) {
  harness::Terminal Term(programs::Path("vacation"), {.Input = false});
  Term.Hold(harness::Side::Screen);
  std::string Refused;
  for (int I = 0; I < 3000; ++I) {
    Refused += "13\n";
  }
  Term.Give(Refused);
  for (int I = 0; I < 2; ++I) {
    ASSERT_TRUE(Term.WaitUntilBlockedWriting(1)) << "SIGINT " << I;
    ASSERT_TRUE(Term.SendInterrupt());
  }
  EXPECT_EQ(Term.Finish(), 255);
  EXPECT_TRUE(Term.Screen().starts_with(MonthPrompt + MonthPrompt)) << Term.Screen();
  EXPECT_LT(Term.Screen().size(), Refused.size() / 3 * MonthPrompt.size());
}

// Waits until the screen starts with Text, whichever streams are piped.
bool ScreenStartsWith(harness::Terminal& Term, const std::string& Text) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Term.Screen().starts_with(Text) && std::chrono::steady_clock::now() < Deadline) {
    Term.ReadFor(std::chrono::milliseconds(10));
  }
  return Term.Screen().starts_with(Text);
}

// Output a pipe nobody reads, input and errors the terminal: two Ctrl+C
// give up the pipe and nothing else, so the line end after ^C^C is the
// terminal's.
TEST(UnreadPipe, TwoInterruptsGiveUpOnlyIt) {
  harness::Terminal Term(programs::Path("vacation"),
                         {.Streams = {.Output = false}, .FilledOutput = true});
  for (const std::string Shown : {"^C", "^C^C"}) {
    ASSERT_TRUE(Term.WaitUntilBlockedWriting(1)) << Term.Screen();
    Term.PressInterrupt();
    ASSERT_TRUE(ScreenStartsWith(Term, Shown)) << Term.Screen();
    ASSERT_TRUE(Term.InterruptTaken());
  }
  EXPECT_EQ(Term.Finish(), 255);
  EXPECT_EQ(Term.Screen(), "^C^C\n");
  EXPECT_EQ(Term.PipedOutput(), "");
}

// Input and output the terminal, error a full pipe: the report waits for
// room when Ctrl+C comes, finishes once the pipe is read, and the program
// ends with its error. The screen gets a line end after ^C when the
// terminal showed it, and nothing when it did not.
TEST(KeptReport, CtrlCShownGetsItsLineEnd) {
  struct Case {
    const char* Name;
    harness::Setup How;
    bool Typed;        // else sent with kill
    std::string Echo;  // what the terminal shows of it
    std::string Screen;
  };
  const harness::OnTerminal ErrorsPiped{.Error = false};
  const std::vector<Case> Cases{
      {"echoed as ^C",
       {.Streams = ErrorsPiped, .FilledErrors = true},
       true,
       "^C",
       MonthPrompt + "x\n^C\n"},
      {"echoed as itself",
       {.Streams = ErrorsPiped, .EchoControl = false, .FilledErrors = true},
       true,
       "\x03",
       MonthPrompt + "x\n\x03"},
      {"echo off",
       {.Streams = ErrorsPiped, .Echo = false, .FilledErrors = true},
       false,
       "",
       MonthPrompt},
  };
  for (const Case& C : Cases) {
    harness::Terminal Term(programs::Path("vacation"), C.How);
    ASSERT_TRUE(Term.WaitFor(MonthPrompt)) << C.Name;
    Term.Type("x\n");
    ASSERT_TRUE(Term.WaitUntilBlockedWriting(2)) << C.Name;
    // Ctrl+C drops what the terminal has not yet shown: the echo first.
    ASSERT_TRUE(Term.WaitFor(C.How.Echo ? MonthPrompt + "x\n" : MonthPrompt)) << C.Name;
    if (C.Typed) {
      Term.PressInterrupt();
      ASSERT_TRUE(Term.WaitFor(C.Echo)) << C.Name << ": " << Term.Screen();
      ASSERT_TRUE(Term.InterruptTaken()) << C.Name;
    } else {
      ASSERT_TRUE(Term.SendInterrupt()) << C.Name;
    }
    ASSERT_TRUE(Term.WaitUntilBlockedWriting(2)) << C.Name;
    Term.Release(harness::Side::Errors);
    EXPECT_EQ(Term.Finish(), 106) << C.Name;
    EXPECT_EQ(Term.Screen(), C.Screen) << C.Name;
    EXPECT_EQ(WithoutPlaces(Term.PipedErrors()), Report(106)) << C.Name;
  }
}

// Ctrl+C at a prompt ends the program's line whatever the terminal showed
// of it: the cursor was after the prompt.
TEST(CtrlCAtAPrompt, EndsTheLine) {
  struct Case {
    const char* Name;
    harness::Setup How;
    std::string Screen;
  };
  const std::vector<Case> Cases{
      {"echoed", {}, TwoNumbersPrompt + "^C\n"},
      {"echoed as itself", {.EchoControl = false}, TwoNumbersPrompt + "\x03\n"},
      {"echo off", {.Echo = false}, TwoNumbersPrompt + "\n"},
  };
  for (const Case& C : Cases) {
    harness::Terminal Term(programs::Path("strictmax"), C.How);
    ASSERT_TRUE(Term.WaitFor(TwoNumbersPrompt)) << C.Name;
    if (C.How.Echo) {
      Term.PressInterrupt();
    } else {
      ASSERT_TRUE(Term.SendInterrupt()) << C.Name;
    }
    EXPECT_EQ(Term.Finish(), 255) << C.Name;
    EXPECT_EQ(Term.Screen(), C.Screen) << C.Name;
  }
}

// After `stty raw` the terminal hands each key over as it is typed, shows it,
// and passes output on unprocessed: Enter's CR, Ctrl+C and Ctrl+D are blanks
// within the line, and only Ctrl+J, a line feed, ends it.
TEST(RawTerminal, OnlyALineFeedEndsTheLine) {
  harness::Terminal Term(programs::Path("strictmax"), {.Raw = true});
  ASSERT_TRUE(Term.WaitFor(TwoNumbersPrompt));
  const std::size_t Before = Term.BytesRead();
  const std::string Keys = "3 5\r\x03\x04";
  Term.Type(Keys);
  ASSERT_TRUE(Term.WaitUntilRead(Before + Keys.size())) << Term.Screen();
  Term.Type("\n");
  ASSERT_TRUE(Term.WaitUntilRead(Before + Keys.size() + 1)) << Term.Screen();
  EXPECT_EQ(Term.Finish(), 0);
  EXPECT_EQ(Term.Screen(), TwoNumbersPrompt + "3 5^M^C^D^J5\n");
}

}  // namespace
