// SPDX-License-Identifier: MIT
// What scripts and careful users of Unix programs rely on: a full
// non-blocking output is waited for, a shared input file is left where the
// program stopped, the parent's SIGINT state is honoured, a lost write names
// its own statement, and a terminal's screen gives reports and the shell's
// prompt lines of their own, whichever of the streams are the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"

namespace {

using harness::Options;
using harness::RunPiped;

const std::string Celsius = "Input the degree celsius: ";
const std::string TwoNumbers = "Input two numbers: ";
const std::string MonthPrompt = "In which month does the holiday begin?";

// The place fields of a report, or "" when Err is not one report of Number.
std::string PlaceOf(const std::string& Err, int Number) {
  static const std::regex Fields("Runtime error (\\d+) at ([0-9A-F]{4}:[0-9A-F]{4})\\.\n");
  std::smatch Match;
  if (!std::regex_match(Err, Match, Fields) || Match[1] != std::to_string(Number)) {
    return "";
  }
  return Match[2];
}

TEST(BackPressure, FullNonBlockingOutputIsWaitedFor) {
  struct Case {
    bool Interrupt;
    std::string Out;
    int Status;
  };
  // Ctrl+C while the program waits for room still lets the pending output out.
  for (const Case& C : {Case{false, Celsius + "tennis", 0}, Case{true, Celsius, 255}}) {
    Options How;
    How.Feed = {{"25\n"}};
    How.Out = harness::Output::NonBlockingFull;
    How.InterruptWhileFull = C.Interrupt;
    const auto Got = RunPiped(programs::Path("sportpick"), How);
    ASSERT_GT(Got.Filler, 0U);
    EXPECT_EQ(Got.Out, std::string(Got.Filler, '#') + C.Out) << "interrupt " << C.Interrupt;
    EXPECT_EQ(Got.Err, "");
    EXPECT_EQ(Got.Status, C.Status);
  }
}

// A temporary file holding Text, open for reading at its start.
class SharedInput {
 public:
  explicit SharedInput(const std::string& Text) : File(std::tmpfile()) {
    std::fputs(Text.c_str(), File);
    std::fflush(File);
    lseek(fileno(File), 0, SEEK_SET);
  }
  ~SharedInput() { std::fclose(File); }
  SharedInput(const SharedInput&) = delete;
  SharedInput& operator=(const SharedInput&) = delete;

  harness::Result Run(const std::string& Program) const {
    Options How;
    How.In = harness::Input::Given;
    How.GivenInput = fileno(File);
    return RunPiped(Program, How);
  }
  [[nodiscard]] off_t Offset() const { return lseek(fileno(File), 0, SEEK_CUR); }

 private:
  std::FILE* File;
};

TEST(SharedInputFile, EachProgramLeavesItJustPastItsAnswers) {
  const SharedInput Answers("25\n3 7 and the rest\n2 9\nleft for the next reader\n");
  struct Turn {
    std::string Program;
    std::string Out;
    off_t Offset;
  };
  const std::vector<Turn> Turns{
      {programs::Path("sportpick"), Celsius + "tennis", 3},
      {programs::Path("strictmax"), TwoNumbers + "7\n", 20},
      {programs::Path("eithermax"), TwoNumbers + "9\n", 24},
  };
  for (const Turn& T : Turns) {
    const auto Got = Answers.Run(T.Program);
    EXPECT_EQ(Got.Out, T.Out) << T.Program;
    EXPECT_EQ(Got.Err, "");
    EXPECT_EQ(Got.Status, 0);
    EXPECT_EQ(Answers.Offset(), T.Offset) << T.Program;
  }
}

TEST(InheritedSigint, BlockedIsUnblockedAndIgnoredStaysIgnored) {
  struct Case {
    harness::Sigint Parent;
    std::string Out;
    int Status;
  };
  const std::vector<Case> Cases{
      {harness::Sigint::Default, Celsius, 255},
      {harness::Sigint::Blocked, Celsius, 255},
      {harness::Sigint::Ignored, Celsius + "tennis", 0},
  };
  for (const Case& C : Cases) {
    Options How;
    How.Interrupt = C.Parent;
    How.FeedAfter = Celsius;
    How.AtFeed = Options::Then::Interrupt;
    How.Feed = {{"25\n"}};
    const auto Got = RunPiped(programs::Path("sportpick"), How);
    const int Row = static_cast<int>(&C - Cases.data());
    EXPECT_EQ(Got.Out, C.Out) << Row;
    EXPECT_EQ(Got.Err, "") << Row;
    EXPECT_EQ(Got.Status, C.Status) << Row;
  }
}

// The reader goes away after the prompt, so only the answer is lost.
harness::Result LoseAnswer(const std::string& Program, const std::string& Prompt,
                           const std::string& Answer) {
  Options How;
  How.FeedAfter = Prompt;
  How.AtFeed = Options::Then::LoseOutput;
  How.Feed = {{Answer}};
  return RunPiped(Program, How);
}

TEST(LostWrite, NamesTheStatementWhoseOutputWasLost) {
  // strictmax writes its answer in one of three statements.
  std::set<std::string> Places;
  for (const char* Answer : {"9 3\n", "3 9\n", "5 5\n"}) {
    const auto Got = LoseAnswer(programs::Path("strictmax"), TwoNumbers, Answer);
    EXPECT_EQ(Got.Status, 101) << Answer;
    const std::string Place = PlaceOf(Got.Err, 101);
    EXPECT_NE(Place, "") << Got.Err;
    Places.insert(Place);
  }
  EXPECT_EQ(Places.size(), 3U);

  // A program's last write is its own statement, not the common end in main.
  struct Last {
    std::string Program;
    std::string Prompt;
    std::string Answer;
  };
  const std::vector<Last> Programs{
      {programs::Path("sportpick"), Celsius, "25\n"},
      {programs::Path("strictmax"), TwoNumbers, "3 7\n"},
      {programs::Path("eithermax"), TwoNumbers, "3 7\n"},
  };
  Places.clear();
  for (const Last& P : Programs) {
    const auto Got = LoseAnswer(P.Program, P.Prompt, P.Answer);
    EXPECT_EQ(Got.Status, 101) << P.Program;
    Places.insert(PlaceOf(Got.Err, 101));
  }
  EXPECT_EQ(Places.size(), Programs.size());
}

// The report's place blanked out, so that a row can give the whole screen;
// the places themselves are checked elsewhere.
std::string WithoutPlaces(const std::string& Text) {
  static const std::regex Place(" at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
  return std::regex_replace(Text, Place, " at ####:####.\n");
}

std::string Report(int Number) {
  return "Runtime error " + std::to_string(Number) + " at ####:####.\n";
}

const std::string DayPrompt = "On which day?";
const std::string LengthPrompt = "How long (in number of days) is the holiday?";

// Keys typed at the terminal, or for input on a pipe bytes given there, once
// the program's output (on the screen or its pipe) ends with After.
struct Keys {
  std::string After;
  std::string Typed;
};

struct TerminalCase {
  std::string Name;
  std::string Program;
  harness::OnTerminal Streams;
  std::vector<Keys> Steps;
  std::string Screen;
  int Status;
  std::string PipedOutput{};  // what the pipes got, when they are pipes
  std::string PipedErrors{};

  friend void PrintTo(const TerminalCase& C, std::ostream* To) { *To << C.Name; }
};

const harness::OnTerminal All = harness::OnTerminal::Both;
const harness::OnTerminal OutputPiped{.Output = false};
const harness::OnTerminal ErrorsPiped{.Error = false};
const harness::OnTerminal InputPiped{.Input = false};

// Ctrl+D after typed characters hands them over; at a line start it ends
// input. Enter shows its own line end, anything else leaves the cursor after
// it; only bytes on the terminal move the cursor, and nothing is added to a
// pipe.
const std::vector<TerminalCase> TerminalCases{
    {"AnswerAfterPartialLine",
     "sportpick",
     All,
     {{Celsius, "12\x04"}, {"", "\x04"}},
     Celsius + "12\ngolf",
     0},
    {"ReportRightAfterPrompt",
     "vacation",
     All,
     {{MonthPrompt, "\x04"}},
     MonthPrompt + "\n" + Report(100),
     100},
    {"AnswerAfterSecondPartialLine",
     "strictmax",
     All,
     {{TwoNumbers, "3 4\x04"}, {"", "\x04"}},
     TwoNumbers + "3 4\n4\n",
     0},
    // Enter already started the line: nothing is added.
    {"ReportAfterWholeLine",
     "strictmax",
     All,
     {{TwoNumbers, "3\n"}, {"", "\x04"}},
     TwoNumbers + "3\n" + Report(100),
     100},
    // Input ended before the next prompt, which the report must not follow.
    {"ReportAfterPromptThatFollowedTheEnd",
     "vacation",
     All,
     {{MonthPrompt, "3\x04"}, {"", "\x04"}},
     MonthPrompt + "3\n" + DayPrompt + "\n" + Report(100),
     100},
    {"ReportAfterThirdPrompt",
     "vacation",
     All,
     {{MonthPrompt, "3\n"}, {DayPrompt, "12\x04"}, {"", "\x04"}},
     MonthPrompt + "3\n" + DayPrompt + "12\n" + LengthPrompt + "\n" + Report(100),
     100},
    // The prompts are in a file: the screen shows only the echo.
    {"OutputPipedReportAfterWholeLine",
     "vacation",
     OutputPiped,
     {{MonthPrompt, "3\n"}, {DayPrompt, "\x04"}},
     "3\n" + Report(100),
     100,
     MonthPrompt + DayPrompt},
    {"OutputPipedAnswerAfterPartialLine",
     "sportpick",
     OutputPiped,
     {{Celsius, "12\x04"}, {"", "\x04"}},
     "12\n",
     0,
     Celsius + "golf"},
    {"OutputPipedReportAfterPartialLine",
     "strictmax",
     OutputPiped,
     {{TwoNumbers, "3\x04"}, {"", "\x04"}},
     "3\n" + Report(100),
     100,
     TwoNumbers},
    // Nothing is echoed from a pipe: the cursor stays after the prompt.
    {"InputPipedBadNumber",
     "vacation",
     InputPiped,
     {{"", "x\n"}},
     MonthPrompt + "\n" + Report(106),
     106},
    {"InputPipedEmpty", "vacation", InputPiped, {}, MonthPrompt + "\n" + Report(100), 100},
    {"InputPipedWithoutLineEnd", "sportpick", InputPiped, {{"", "12"}}, Celsius + "golf", 0},
    // The report is in a file; the line end owed to the screen still comes.
    {"ErrorsPipedReportAfterPartialLine",
     "strictmax",
     ErrorsPiped,
     {{TwoNumbers, "3\x04"}, {"", "\x04"}},
     TwoNumbers + "3\n",
     100,
     "",
     Report(100)},
    {"ErrorsPipedReportRightAfterPrompt",
     "vacation",
     ErrorsPiped,
     {{MonthPrompt, "\x04"}},
     MonthPrompt + "\n",
     100,
     "",
     Report(100)},
};

class TerminalScreen : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalScreen, ShowsWhatAPersonSees) {
  const TerminalCase& C = GetParam();
  harness::Terminal Term(programs::Path(C.Program), C.Streams);
  for (const Keys& K : C.Steps) {
    ASSERT_TRUE(Term.WaitFor(K.After)) << Term.Screen() << Term.PipedOutput();
    if (C.Streams.Input) {
      Term.Type(K.Typed);
    } else {
      Term.Give(K.Typed);
    }
  }
  Term.EndInput();
  EXPECT_EQ(Term.Finish(), C.Status);
  EXPECT_EQ(WithoutPlaces(Term.Screen()), C.Screen);
  EXPECT_EQ(Term.PipedOutput(), C.PipedOutput);
  EXPECT_EQ(WithoutPlaces(Term.PipedErrors()), C.PipedErrors);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalScreen, ::testing::ValuesIn(TerminalCases),
                         [](const auto& Info) { return Info.param.Name; });

// A program that has ended while something it started still holds its
// output pipe open: what came so far must not pass for all of it.
TEST(TerminalHarness, FinishNeverPassesOffCutShortOutput) {
  char Script[] = "./held-output-XXXXXX";  // in the build tree, which may run programs
  const int Fd = mkstemp(Script);
  ASSERT_GE(Fd, 0);
  const std::string Text = "#!/bin/sh\ntrap '' HUP\nsleep 30 &\nprintf %s $!\n";
  ASSERT_EQ(write(Fd, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
  fchmod(Fd, 0700);
  close(Fd);
  {
    harness::Terminal Term(Script, {.Output = false});
    EXPECT_THROW(Term.Finish(std::chrono::seconds(2)), std::runtime_error);
    const pid_t Holder = std::atoi(Term.PipedOutput().c_str());
    EXPECT_GT(Holder, 0) << Term.PipedOutput();
    if (Holder > 0) {
      kill(Holder, SIGKILL);
    }
  }
  unlink(Script);
}

}  // namespace
