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

using programs::PlaceOf;

TEST(BackPressure, FullNonBlockingOutputIsWaitedFor) {
  // Refused months read from a file at once: more output than the console's
  // buffer, in prompts cut by its end, taken by a slow reader a piece at a
  // time, so that writes are cut short.
  const programs::Dialogue& Vacation = programs::FirstOf("vacation");
  std::string Refused;
  for (int I = 0; I < 3000; ++I) {
    Refused += Vacation.Steps[0].Prompt;
  }
  struct Case {
    std::string Program;
    std::vector<harness::Piece> Feed;
    int Interrupts;
    std::string Out;
    int Status;
  };
  // Ctrl+C while the program waits for room still lets the pending output
  // out; a second gives up on it.
  const std::vector<Case> Cases{
      {programs::Path("sportpick"), {{"25\n"}}, 0, Celsius + "tennis", 0},
      {programs::Path("sportpick"), {{"25\n"}}, 1, Celsius, 255},
      {programs::Path("sportpick"), {{"25\n"}}, 2, "", 255},
      {Vacation.Program, {{"13\n", 3000}, {Vacation.Input()}}, 0, Refused + Vacation.Output(), 0},
  };
  for (const Case& C : Cases) {
    Options How;
    How.In = harness::Input::File;
    How.Feed = C.Feed;
    How.Out = harness::Output::FilledNonBlocking;
    How.Interrupt = {C.Interrupts, "", C.Interrupts < 2};
    const auto Got = RunPiped(C.Program, How);
    const int Row = static_cast<int>(&C - Cases.data());
    EXPECT_EQ(Got.Out, C.Out) << Row;
    EXPECT_EQ(Got.Err, "") << Row;
    EXPECT_EQ(Got.Status, C.Status) << Row;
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
    How.Parent = C.Parent;
    How.FeedAfter = Celsius;
    How.Interrupt = {1, Celsius};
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
  How.Out = harness::Output::ReaderLeaves;
  How.FeedAfter = Prompt;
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
  Places.clear();
  std::size_t OneQuestion = 0;
  for (const programs::Dialogue& D : programs::Dialogues()) {
    if (D.Steps.size() == 1) {
      const auto Got = LoseAnswer(D.Program, D.Steps[0].Prompt, D.Steps[0].Answer);
      EXPECT_EQ(Got.Status, 101) << D.Name;
      Places.insert(PlaceOf(Got.Err, 101));
      ++OneQuestion;
    }
  }
  EXPECT_EQ(Places.size(), OneQuestion);
  EXPECT_FALSE(Places.contains(""));
}

// With the reader gone after the first prompt, the first statement lost is
// the one after it, whether the program waits for each answer or has them
// all before it writes again.
TEST(LostWrite, NamesTheSamePlaceHoweverTheAnswersCome) {
  for (const programs::Dialogue& D : programs::Dialogues()) {
    std::set<std::string> Places;
    for (const auto Pace : {harness::Pace::AtOnce, harness::Pace::Typed}) {
      Options How;
      How.Out = harness::Output::ReaderLeaves;
      How.FeedAfter = D.Steps[0].Prompt;
      How.Feeding = Pace;
      for (const programs::Step& S : D.Steps) {
        How.Feed.push_back({S.Answer});
      }
      const auto Got = RunPiped(D.Program, How);
      EXPECT_EQ(Got.Status, 101) << D.Name;
      Places.insert(PlaceOf(Got.Err, 101));
    }
    EXPECT_EQ(Places.size(), 1U) << D.Name;
    EXPECT_FALSE(Places.contains("")) << D.Name;
  }
}

// Output that the system takes only in part (a file size limit): the report
// names the statement of the first byte not taken, however input came. Only
// the last statement is cut: typed answers with the limit at its first byte
// say which place that is.
TEST(LimitedOutput, NamesTheStatementOfTheFirstByteNotTaken) {
  for (const programs::Dialogue& D : programs::Dialogues()) {
    struct Case {
      harness::Input In;
      harness::Pace Feeding;
      std::size_t Limit;
    };
    const std::size_t Prompts = D.Prompts(D.Steps.size()).size();
    const std::size_t All = D.Output().size();
    std::set<std::string> Places;
    for (const auto& [In, Feeding, Limit] :
         {Case{harness::Input::Pipe, harness::Pace::Typed, Prompts},
          Case{harness::Input::File, harness::Pace::AtOnce, All - 1},
          Case{harness::Input::Pipe, harness::Pace::Typed, All - 1}}) {
      Options How;
      How.In = In;
      How.Feeding = Feeding;
      for (const programs::Step& S : D.Steps) {
        How.Feed.push_back({S.Answer});
      }
      How.Out = harness::Output::LimitedFile;
      How.FileLimit = Limit;
      const auto Got = RunPiped(D.Program, How);
      EXPECT_EQ(Got.Out, D.Output().substr(0, Limit)) << D.Name;
      EXPECT_EQ(Got.Status, 101) << D.Name;
      Places.insert(PlaceOf(Got.Err, 101));
    }
    EXPECT_EQ(Places.size(), 1U) << D.Name;
    EXPECT_FALSE(Places.contains("")) << D.Name;
  }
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
