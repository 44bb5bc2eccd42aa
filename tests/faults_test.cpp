// SPDX-License-Identifier: MIT
// Every program against the faults a script, a pipe or a user can bring:
// input that ends or cannot be read, output that cannot be written, Ctrl+C,
// binary and very large input, and input that trickles in.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"

namespace {

using harness::Options;
using harness::RunPiped;

struct Step {
  std::string Prompt;
  std::string Answer;  // one line, with its line end
};

// One ordinary run of a program: its questions, answers and result.
struct Dialogue {
  std::string Name;
  std::string Program;
  std::vector<Step> Steps;
  std::string Result;
  // The first answer's number as a token of its own, for the large-input
  // cases, and what follows it on its line.
  std::string FirstNumber;
  std::string FirstLineRest;

  [[nodiscard]] std::string Input(std::size_t Answers) const {
    std::string Text;
    for (std::size_t I = 0; I < Answers; ++I) {
      Text += Steps[I].Answer;
    }
    return Text;
  }
  [[nodiscard]] std::string Prompts(std::size_t Count) const {
    std::string Text;
    for (std::size_t I = 0; I < Count; ++I) {
      Text += Steps[I].Prompt;
    }
    return Text;
  }
  [[nodiscard]] std::string Input() const { return Input(Steps.size()); }
  [[nodiscard]] std::string Output() const { return Prompts(Steps.size()) + Result; }

  friend void PrintTo(const Dialogue& D, std::ostream* To) { *To << D.Name; }
};

const std::string TwoNumbers = "Input two numbers: ";

const std::vector<Dialogue> Dialogues{
    {"vacation",
     programs::Path("vacation"),
     {{"In which month does the holiday begin?", "3\n"},
      {"On which day?", "15\n"},
      {"How long (in number of days) is the holiday?", "10\n"}},
     "Your holiday begins on March 15, and ends on March 25.\n",
     "3",
     "\n"},
    {"sportpick",
     programs::Path("sportpick"),
     {{"Input the degree celsius: ", "25\n"}},
     "tennis",
     "25",
     "\n"},
    {"strictmax", programs::Path("strictmax"), {{TwoNumbers, "3 7\n"}}, "7\n", "3", " 7\n"},
    {"eithermax", programs::Path("eithermax"), {{TwoNumbers, "3 7\n"}}, "7\n", "3", " 7\n"},
};

std::string Name(const ::testing::TestParamInfo<Dialogue>& Info) { return Info.param.Name; }

bool IsReport(const std::string& Err, int Number) {
  std::smatch Match;
  return std::regex_match(Err, Match, programs::Report) && Match[1] == std::to_string(Number);
}

class FaultTest : public ::testing::TestWithParam<Dialogue> {};

TEST_P(FaultTest, EndOfInputAtEachPromptIsError100) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    const auto Got = RunPiped(D.Program, D.Input(Answered));
    EXPECT_EQ(Got.Out, D.Prompts(Answered + 1));
    EXPECT_TRUE(IsReport(Got.Err, 100)) << Got.Err;
    EXPECT_EQ(Got.Status, 100);
  }
}

TEST_P(FaultTest, UnreadableInputIsError100) {
  const Dialogue& D = GetParam();
  for (const auto In : {harness::Input::Closed, harness::Input::Directory}) {
    Options How;
    How.In = In;
    const auto Got = RunPiped(D.Program, How);
    EXPECT_EQ(Got.Out, D.Prompts(1));
    EXPECT_TRUE(IsReport(Got.Err, 100)) << Got.Err;
    EXPECT_EQ(Got.Status, 100);
  }
}

TEST_P(FaultTest, LostOutputIsError101) {
  const Dialogue& D = GetParam();
  for (const auto Out :
       {harness::Output::Full, harness::Output::ReaderGone, harness::Output::Closed}) {
    Options How;
    How.Feed = {{D.Input()}};
    How.Out = Out;
    const auto Got = RunPiped(D.Program, How);
    EXPECT_TRUE(IsReport(Got.Err, 101)) << Got.Err;
    EXPECT_EQ(Got.Status, 101);
  }
}

TEST_P(FaultTest, LostOutputAndLostReportIsStill101) {
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input()}};
  How.Out = harness::Output::Full;
  How.Err = harness::Errors::Full;
  EXPECT_EQ(RunPiped(D.Program, How).Status, 101);
}

TEST_P(FaultTest, InterruptWhileWaitingOnAPipeIs255) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    Options How;
    How.Feed = {{D.Input(Answered)}};
    How.InterruptAfter = D.Prompts(Answered + 1);
    const auto Got = RunPiped(D.Program, How);
    EXPECT_EQ(Got.Out, D.Prompts(Answered + 1));  // no line end: not a terminal
    EXPECT_EQ(Got.Err, "");
    EXPECT_EQ(Got.Status, 255);
  }
}

TEST(InterruptWhileWriting, BlockedOutputIsCompletedFirst) {
  // The output pipe is full and unread until after SIGINT, so the prompt's
  // write is interrupted before any of it is out: it must still come out.
  Options How;
  How.StallOutputFor = std::chrono::milliseconds(300);
  const auto Got = RunPiped(programs::Path("vacation"), How);
  EXPECT_EQ(Got.Status, 255);
  ASSERT_GE(Got.Out.size(), 4096U);
  EXPECT_EQ(Got.Out.substr(4096), "In which month does the holiday begin?");
}

TEST_P(FaultTest, CtrlCAtEachPromptIs255) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    harness::Terminal Term(D.Program);
    std::string Screen;
    for (std::size_t I = 0; I <= Answered; ++I) {
      Screen += D.Steps[I].Prompt;
      ASSERT_TRUE(Term.WaitFor(Screen)) << Term.Screen();
      if (I < Answered) {
        Term.Type(D.Steps[I].Answer);
        Screen += D.Steps[I].Answer;
      }
    }
    Term.PressInterrupt();
    EXPECT_EQ(Term.Finish(), 255);
    EXPECT_EQ(Term.Screen(), Screen + "^C\n");
  }
}

TEST_P(FaultTest, CtrlCInTheMiddleOfAnAnswerIs255) {
  const Dialogue& D = GetParam();
  harness::Terminal Term(D.Program);
  ASSERT_TRUE(Term.WaitFor(D.Steps[0].Prompt));
  Term.Type("3");
  ASSERT_TRUE(Term.WaitFor("3"));
  Term.PressInterrupt();
  EXPECT_EQ(Term.Finish(), 255);
  EXPECT_EQ(Term.Screen(), D.Steps[0].Prompt + "3^C\n");
}

TEST_P(FaultTest, BinaryInputIsBlanksOrBadNumbers) {
  const Dialogue& D = GetParam();
  struct Variant {
    std::string Input;
    int Status;
  };
  std::string WithNuls;
  std::string WithCrLf;
  for (const Step& S : D.Steps) {
    WithNuls += std::string("\0\0", 2) + S.Answer.substr(0, S.Answer.size() - 1) + '\0' + '\n';
    WithCrLf += S.Answer.substr(0, S.Answer.size() - 1) + "\r\n";
  }
  std::string NoFinalLineEnd = D.Input();
  NoFinalLineEnd.pop_back();
  const std::vector<Variant> Variants{
      {WithNuls, 0},
      {WithCrLf, 0},
      {NoFinalLineEnd, 0},
      {std::string(1 << 20, ' ') + "\n\t" + D.Input(), 0},
      {"\x80\xff\xc3\xa9\n" + D.Input(), 106},
      {D.FirstNumber + "\xe9" + D.FirstLineRest + D.Input(), 106},
  };
  for (const auto& [Input, Status] : Variants) {
    const auto Got = RunPiped(D.Program, Input);
    EXPECT_EQ(Got.Status, Status) << ::testing::PrintToString(Input.substr(0, 40));
    if (Status == 0) {
      EXPECT_EQ(Got.Out, D.Output());
    } else {
      EXPECT_EQ(Got.Out, D.Prompts(1));
      EXPECT_TRUE(IsReport(Got.Err, Status)) << Got.Err;
    }
  }
}

TEST_P(FaultTest, HugeTokensAndLinesNeedNoMoreMemory) {
  const Dialogue& D = GetParam();
  constexpr std::size_t Huge = std::size_t{200} << 20;
  const std::string Rest = D.Input().substr(D.Steps[0].Answer.size());
  // Only a token's first 32 characters count: 30 zeros and the number.
  const std::string Padded = std::string(32 - D.FirstNumber.size(), '0') + D.FirstNumber;

  Options Small;
  Small.Feed = {{D.Input()}};
  Options LongToken;
  LongToken.Feed = {{Padded}, {"x", Huge}, {D.FirstLineRest + Rest}};
  Options LongLine;
  LongLine.Feed = {{D.Steps[0].Answer.substr(0, D.Steps[0].Answer.size() - 1) + " "},
                   {"y", Huge},
                   {"\n" + Rest}};

  const auto Reference = RunPiped(D.Program, Small);
  ASSERT_EQ(Reference.Out, D.Output());
  for (const Options* How : {&LongToken, &LongLine}) {
    const auto Got = RunPiped(D.Program, *How);
    EXPECT_EQ(Got.Out, D.Output());
    EXPECT_EQ(Got.Status, 0);
    EXPECT_LE(Got.PeakKib, Reference.PeakKib + 512) << "peak resident KiB";
  }
}

TEST_P(FaultTest, InputOneByteAtATimeGivesTheSameDialogue) {
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input()}};
  How.ChunkSize = 1;
  const auto Got = RunPiped(D.Program, How);
  EXPECT_EQ(Got.Out, D.Output());
  EXPECT_EQ(Got.Status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultTest, ::testing::ValuesIn(Dialogues), Name);

// The two-number programs read their second number as a read of its own.
TEST(TwoNumberFaults, EndOfInputAfterTheFirstNumberComparesNothing) {
  for (const std::string& Program : {programs::Path("strictmax"), programs::Path("eithermax")}) {
    const auto Got = RunPiped(Program, "3\n");
    EXPECT_EQ(Got.Out, TwoNumbers);
    EXPECT_TRUE(IsReport(Got.Err, 100)) << Got.Err;
    EXPECT_EQ(Got.Status, 100);
  }
}

}  // namespace
