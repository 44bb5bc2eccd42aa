// SPDX-License-Identifier: MIT
// Every program against the faults a script, a pipe or a user can bring:
// input that ends or cannot be read, output that cannot be written, Ctrl+C,
// binary and very large input, and input that trickles in.
#include <gtest/gtest.h>

#include <ostream>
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

using programs::IsReport;
using programs::Shows;

class FaultTest : public ::testing::TestWithParam<Dialogue> {};

// Input that ends before an answer: at each prompt, and after answers that
// leave no number.
struct EndCase {
  std::string Name;
  std::string Program;
  std::string Input;
  std::string Out;

  friend void PrintTo(const EndCase& Case, std::ostream* To) { *To << Case.Name; }
};

std::vector<EndCase> EndsOfInput() {
  std::vector<EndCase> Cases;
  for (const Dialogue& D : Dialogues) {
    for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
      Cases.push_back({D.Name + "AtPrompt" + std::to_string(Answered + 1), D.Program,
                       D.Input(Answered), D.Prompts(Answered + 1)});
    }
  }
  const Dialogue& Vacation = Dialogues[0];
  const Dialogue& Sportpick = Dialogues[1];
  Cases.push_back({"vacationAfterARefusedLength", Vacation.Program, "3\n15\n32767\n",
                   Vacation.Prompts(3) + Vacation.Steps[2].Prompt});
  Cases.push_back({"sportpickAfterBlanks", Sportpick.Program, " \n", Sportpick.Prompts(1)});
  return Cases;
}

class EndOfInputTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfInputTest, IsError100AfterThePromptsSoFar) {
  EXPECT_TRUE(Shows(RunPiped(GetParam().Program, GetParam().Input), GetParam().Out, 100));
}

INSTANTIATE_TEST_SUITE_P(Programs, EndOfInputTest, ::testing::ValuesIn(EndsOfInput()),
                         [](const auto& Info) { return Info.param.Name; });

TEST_P(FaultTest, UnreadableInputIsError100) {
  const Dialogue& D = GetParam();
  for (const auto In : {harness::Input::Closed, harness::Input::Directory}) {
    Options How;
    How.In = In;
    EXPECT_TRUE(Shows(RunPiped(D.Program, How), D.Prompts(1), 100));
  }
}

TEST_P(FaultTest, LostOutputIsError101) {
  const Dialogue& D = GetParam();
  for (const auto Out :
       {harness::Output::Full, harness::Output::ReaderGone, harness::Output::Closed}) {
    Options How;
    How.Feed = {{D.Input()}};
    How.Out = Out;
    EXPECT_TRUE(Shows(RunPiped(D.Program, How), "", 101));
  }
}

TEST_P(FaultTest, LostOutputAndLostReportIsStill101) {
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input()}};
  How.Out = harness::Output::Full;
  How.Err = harness::Errors::Full;
  const auto Got = RunPiped(D.Program, How);
  EXPECT_EQ(Got.Status, 101);
  EXPECT_EQ(Got.Out, "");
  EXPECT_EQ(Got.Err, "");
}

TEST_P(FaultTest, ReportComesAfterEverythingWrittenBefore) {
  // Output and errors on one pipe (2>&1); the prompts written after the
  // input was read are still pending when the last answer fails.
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input(D.Steps.size() - 1) + "x\n"}};
  How.Err = harness::Errors::ToOutput;
  const auto Got = RunPiped(D.Program, How);
  const std::string Prompts = D.Prompts(D.Steps.size());
  EXPECT_EQ(Got.Status, 106);
  EXPECT_EQ(Got.Err, "");
  ASSERT_TRUE(Got.Out.starts_with(Prompts)) << Got.Out;
  EXPECT_TRUE(IsReport(Got.Out.substr(Prompts.size()), 106)) << Got.Out;
}

TEST_P(FaultTest, InterruptWhileWaitingOnAPipeIs255) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    Options How;
    How.Feed = {{D.Input(Answered)}};
    How.InterruptAfter = D.Prompts(Answered + 1);
    // No line end: the output is not a terminal.
    EXPECT_TRUE(Shows(RunPiped(D.Program, How), D.Prompts(Answered + 1), 255));
  }
}

TEST_P(FaultTest, InterruptWhileWritingLetsTheWriteFinish) {
  // The output pipe is full and unread until the program, blocked writing
  // its prompt into it, has taken SIGINT: the prompt must still come out.
  const Dialogue& D = GetParam();
  Options How;
  How.InterruptBlockedWrite = true;
  const auto Got = RunPiped(D.Program, How);
  ASSERT_GT(Got.Filler, 0U);
  EXPECT_TRUE(Shows(Got, std::string(Got.Filler, '#') + D.Prompts(1), 255));
}

TEST_P(FaultTest, CtrlCAtEachPromptAndInAnAnswerIs255) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    // Ctrl+D hands a half-typed line to the program, which then waits for
    // the rest of its answer.
    const std::string& Answer = D.Steps[Answered].Answer;
    for (const std::string& Half : {std::string(), Answer.substr(0, Answer.size() - 1)}) {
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
      if (!Half.empty()) {
        // Ctrl+C drops what the terminal has not yet shown: the echo must be
        // on the screen first, and the half line in the program.
        const std::size_t Before = Term.BytesRead();
        Term.Type(Half + "\x04");
        Screen += Half;
        ASSERT_TRUE(Term.WaitFor(Screen)) << Term.Screen();
        ASSERT_TRUE(Term.WaitUntilRead(Before + Half.size())) << Half;
      }
      Term.PressInterrupt();
      EXPECT_EQ(Term.Finish(), 255);
      EXPECT_EQ(Term.Screen(), Screen + harness::InterruptEcho + "\n");
    }
  }
}

TEST_P(FaultTest, CtrlCEndsTheLineOnTheTerminal) {
  // The terminal echoes ^C; the line end after it goes to output if that is
  // the terminal, else to error if that is, and never into a pipe.
  const Dialogue& D = GetParam();
  const std::string& Prompt = D.Steps[0].Prompt;
  const std::string& Echo = harness::InterruptEcho;
  struct Case {
    harness::OnTerminal Streams;
    std::string Screen;
    std::string PipedOutput;
  };
  const std::vector<Case> Cases{
      {{.Input = false}, Prompt + Echo + "\n", ""},
      {{.Error = false}, Prompt + Echo + "\n", ""},
      {{.Output = false}, Echo + "\n", Prompt},
      {{.Output = false, .Error = false}, Echo, Prompt},
  };
  for (const Case& C : Cases) {
    const auto Row = &C - Cases.data();
    harness::Terminal Term(D.Program, C.Streams);
    ASSERT_TRUE(Term.WaitFor(Prompt)) << Row << ": " << Term.Screen() << Term.PipedOutput();
    Term.PressInterrupt();
    EXPECT_EQ(Term.Finish(), 255) << Row;
    EXPECT_EQ(Term.Screen(), C.Screen) << Row;
    EXPECT_EQ(Term.PipedOutput(), C.PipedOutput) << Row;
    EXPECT_EQ(Term.PipedErrors(), "") << Row;
  }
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
    EXPECT_TRUE(Shows(RunPiped(D.Program, Input), Status == 0 ? D.Output() : D.Prompts(1), Status))
        << ::testing::PrintToString(Input.substr(0, 40));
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
  ASSERT_TRUE(Shows(Reference, D.Output(), 0));
  for (const Options* How : {&LongToken, &LongLine}) {
    const auto Got = RunPiped(D.Program, *How);
    EXPECT_TRUE(Shows(Got, D.Output(), 0));
    EXPECT_LE(Got.PeakKib, Reference.PeakKib + 512) << "peak resident KiB";
  }
}

TEST_P(FaultTest, InputOneByteAtATimeGivesTheSameDialogue) {
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input()}};
  How.ChunkSize = 1;
  EXPECT_TRUE(Shows(RunPiped(D.Program, How), D.Output(), 0));
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultTest, ::testing::ValuesIn(Dialogues), Name);

}  // namespace
