// SPDX-License-Identifier: MIT
// What scripts and careful users of Unix programs rely on: a full
// non-blocking output is waited for, a shared input file is left where the
// program stopped, the parent's SIGINT state is honoured, a lost write names
// its own statement, and the screen starts a new line after input ended
// mid-line at a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <set>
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

// A temporary file holding Text from Start on (the rest a hole), open for
// reading there.
class SharedInput {
 public:
  explicit SharedInput(const std::string& Text, off_t Start = 0) : File(std::tmpfile()) {
    lseek(fileno(File), Start, SEEK_SET);
    std::fputs(Text.c_str(), File);
    std::fflush(File);
    lseek(fileno(File), Start, SEEK_SET);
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
  // Also past 4 GiB, beyond what 32-bit file offsets reach.
  for (const off_t Start : {off_t{0}, off_t{5} << 30}) {
    const SharedInput Answers("25\n3 7 and the rest\n2 9\nleft for the next reader\n", Start);
    for (const Turn& T : Turns) {
      const auto Got = Answers.Run(T.Program);
      EXPECT_EQ(Got.Out, T.Out) << T.Program << " from " << Start;
      EXPECT_EQ(Got.Err, "");
      EXPECT_EQ(Got.Status, 0);
      EXPECT_EQ(Answers.Offset(), Start + T.Offset) << T.Program << " from " << Start;
    }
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

struct TerminalCase {
  std::string Name;
  std::string Program;
  std::vector<std::string> Typed;  // each piece once the screen ends with the one before
  std::string Screen;
  int Status;

  friend void PrintTo(const TerminalCase& C, std::ostream* To) { *To << C.Name; }
};

const std::vector<TerminalCase> TerminalCases{
    {"AnswerAfterPartialLine",
     programs::Path("sportpick"),
     {"12\x04", "\x04"},
     Celsius + "12\ngolf",
     0},
    {"ReportRightAfterPrompt",
     programs::Path("vacation"),
     {"\x04"},
     MonthPrompt + "\nRuntime error 100",
     100},
    {"AnswerAfterSecondPartialLine",
     programs::Path("strictmax"),
     {"3 4\x04", "\x04"},
     TwoNumbers + "3 4\n4\n",
     0},
    // Enter already started the line: nothing is added.
    {"ReportAfterWholeLine",
     programs::Path("strictmax"),
     {"3\n", "\x04"},
     TwoNumbers + "3\nRuntime error 100",
     100},
};

class EndedMidLine : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(EndedMidLine, NextTextStartsOnANewLine) {
  const TerminalCase& C = GetParam();
  harness::Terminal Term(C.Program);
  ASSERT_TRUE(Term.WaitFor(C.Program == programs::Path("vacation")    ? MonthPrompt
                           : C.Program == programs::Path("sportpick") ? Celsius
                                                                      : TwoNumbers));
  for (const std::string& Keys : C.Typed) {
    Term.Type(Keys);
  }
  EXPECT_EQ(Term.Finish(), C.Status);
  // The report's place is checked elsewhere; here only where it starts.
  EXPECT_EQ(Term.Screen().substr(0, C.Screen.size()), C.Screen);
  if (C.Status == 0) {
    EXPECT_EQ(Term.Screen(), C.Screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndedMidLine, ::testing::ValuesIn(TerminalCases),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
