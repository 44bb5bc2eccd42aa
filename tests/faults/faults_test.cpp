// SPDX-License-Identifier: MIT
// Every program against the faults a script, a pipe or a user can bring:
// input that ends or cannot be read, output that cannot be written, Ctrl+C,
// binary and very large input, and input that trickles in.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"

namespace {

using harness::Options;
using harness::RunPiped;
using programs::Dialogue;
using programs::Step;

const std::vector<Dialogue>& Dialogues = programs::Dialogues();

std::string Name(const ::testing::TestParamInfo<Dialogue>& Info) { return Info.param.Name; }

// A descriptor limit that leaves one free beside the standard streams: the
// loader of a dynamically linked program opens one file at a time, a pipe
// needs two.
constexpr unsigned TooFewForAPipe = 4;

using programs::IsReport;
using programs::PlaceOf;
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
  for (const Dialogue& D : Dialogues) {
    if (D.Family == "vacation") {
      Cases.push_back({D.Name + "AfterARefusedLength", D.Program, "3\n15\n32767\n",
                       D.Prompts(3) + D.Steps[2].Prompt});
    }
    Cases.push_back({D.Name + "AfterBlanks", D.Program, " \n", D.Prompts(1)});
  }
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
  // A read that fails after data: the last number's read goes on past its
  // digits and fails there, so the number is not taken.
  std::string CutLast = D.Input();
  CutLast.pop_back();
  struct Case {
    harness::Input In;
    std::string Feed;
    std::string Out;
  };
  for (const auto& [In, Feed, Out] :
       {Case{harness::Input::Closed, "", D.Prompts(1)},
        Case{harness::Input::Directory, "", D.Prompts(1)},
        Case{harness::Input::ResetSocket, CutLast, D.Prompts(D.Steps.size())}}) {
    Options How;
    How.In = In;
    How.Feed = {{Feed}};
    EXPECT_TRUE(Shows(RunPiped(D.Program, How), Out, 100)) << static_cast<int>(In);
  }
}

TEST_P(FaultTest, LostOutputIsError101AtTheFirstPrompt) {
  // Standard output is not the harness's here: what can be seen is the
  // report and its place, the first prompt's however the output was lost.
  const Dialogue& D = GetParam();
  const std::string First = programs::StatementPlace(D, 0);
  ASSERT_NE(First, "");
  ASSERT_NE(First, programs::StatementPlace(D, 1));
  for (const auto Out :
       {harness::Output::Full, harness::Output::ReaderGone, harness::Output::Closed}) {
    Options How;
    How.Feed = {{D.Input()}};
    How.Out = Out;
    const auto Got = RunPiped(D.Program, How);
    EXPECT_EQ(Got.Status, 101) << static_cast<int>(Out);
    EXPECT_EQ(PlaceOf(Got.Err, 101), First) << static_cast<int>(Out) << ": " << Got.Err;
  }
}

TEST_P(FaultTest, LostOutputAndLostReportIsStill101) {
  // Both streams are /dev/full: the status is all that can be seen.
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input()}};
  How.Out = harness::Output::Full;
  How.Err = harness::Errors::Full;
  EXPECT_EQ(RunPiped(D.Program, How).Status, 101);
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
  EXPECT_EQ(Got.Status, 106);  // (the errors' own pipe is not connected)
  ASSERT_TRUE(Got.Out.starts_with(Prompts)) << Got.Out;
  EXPECT_TRUE(IsReport(Got.Out.substr(Prompts.size()), 106)) << Got.Out;
}

TEST_P(FaultTest, InterruptWhileWaitingOnAPipeIs255) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    Options How;
    How.Feed = {{D.Input(Answered)}};
    How.Interrupt = {1, D.Prompts(Answered + 1)};
    // No line end: the output is not a terminal.
    EXPECT_TRUE(Shows(RunPiped(D.Program, How), D.Prompts(Answered + 1), 255));
  }
}

// The stream written to is full and unread until the program, blocked on
// it, has taken every SIGINT: the first lets the write finish, the second
// gives up on it. The report is written like any other write.
TEST_P(FaultTest, InterruptWhileWriting) {
  const Dialogue& D = GetParam();
  using harness::Errors;
  using harness::Output;
  struct Case {
    const char* Name;
    Output Out;
    Errors Err;
    int Interrupts;
    unsigned Descriptors;  // the most the program may have open; 0: as usual
    bool BadAnswer;        // a first answer that is no number
    std::string Shown;
    int Status;
  };
  const std::string Prompt = D.Prompts(1);
  const std::vector<Case> Cases{
      {"once", Output::FilledPipe, Errors::Pipe, 1, 0, false, Prompt, 255},
      {"twice", Output::FilledPipe, Errors::Pipe, 2, 0, false, "", 255},
      {"twice, non-blocking", Output::FilledNonBlocking, Errors::Pipe, 2, 0, false, "", 255},
      {"once, too few descriptors", Output::FilledPipe, Errors::Pipe, 1, TooFewForAPipe, false,
       Prompt, 255},
      {"twice, too few descriptors", Output::FilledPipe, Errors::Pipe, 2, TooFewForAPipe, false, "",
       255},
      {"the report, once", Output::Pipe, Errors::FilledPipe, 1, 0, true, Prompt, 106},
      {"the report, twice", Output::Pipe, Errors::FilledPipe, 2, 0, true, Prompt, 255},
  };
  for (const Case& C : Cases) {
    Options How;
    How.Out = C.Out;
    How.Err = C.Err;
    How.Interrupt.Times = C.Interrupts;
    // A write given up needs no reader: the program must end by itself.
    How.Interrupt.ThenRead = C.Interrupts < 2;
    if (C.BadAnswer) {
      How.Feed = {{"x\n"}};
    }
    std::optional<harness::DescriptorLimit> Limit;
    if (C.Descriptors != 0) {
      Limit.emplace(C.Descriptors);
    }
    EXPECT_TRUE(Shows(RunPiped(D.Program, How), C.Shown, C.Status)) << C.Name;
  }
}

// A write already cut short by the first SIGINT still ends at the second.
TEST(InterruptWhileWriting, CutShortEndsAtTheSecond) {
  // Refused months, read at once: their prompts go out in one write, longer
  // than the room left, when input ends.
  const Dialogue& D = programs::FirstOf("vacation");
  Options How;
  How.In = harness::Input::File;
  How.Feed = {{"13\n", 300}};
  How.Out = harness::Output::FilledPipe;
  How.Room = 4096;
  How.Interrupt = {2, "", false};
  const auto Got = RunPiped(D.Program, How);
  std::string All;
  for (int I = 0; I < 301; ++I) {
    All += D.Steps[0].Prompt;
  }
  EXPECT_EQ(Got.Status, 255);
  EXPECT_EQ(Got.Err, "");
  EXPECT_LT(Got.Out.size(), All.size()) << "the write was not given up";
  EXPECT_EQ(Got.Out, All.substr(0, Got.Out.size()));
}

TEST_P(FaultTest, CtrlCAtEachPromptAndInAnAnswerIs255) {
  const Dialogue& D = GetParam();
  for (std::size_t Answered = 0; Answered < D.Steps.size(); ++Answered) {
    // Ctrl+C is heard also when the program cannot make a pipe.
    std::optional<harness::DescriptorLimit> Limit;
    if (Answered + 1 == D.Steps.size()) {
      Limit.emplace(TooFewForAPipe);
    }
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
  const std::string Rest = D.Input().substr(D.Steps[0].Answer.size());
  // Only a token's first 32 characters count: 30 zeros and the number.
  const std::string Padded = std::string(32 - D.FirstNumber.size(), '0') + D.FirstNumber;
  // A first token, or else the first line's rest, of Size characters.
  const auto Long = [&](bool Token, std::size_t Size) {
    Options How;
    if (Token) {
      How.Feed = {{Padded}, {"x", Size}, {D.FirstLineRest + Rest}};
    } else {
      How.Feed = {{D.Steps[0].Answer.substr(0, D.Steps[0].Answer.size() - 1) + " "},
                  {"y", Size},
                  {"\n" + Rest}};
    }
    return How;
  };

  // Each against the same input at 1 MiB, which takes the same paths
  // through the program (and through an emulator's translation of it): only
  // the size differs.
  constexpr std::size_t Small = std::size_t{1} << 20;
  constexpr std::size_t Huge = std::size_t{200} << 20;
  for (const bool Token : {true, false}) {
    const auto Reference = RunPiped(D.Program, Long(Token, Small));
    ASSERT_TRUE(Shows(Reference, D.Output(), 0));
    const auto Got = RunPiped(D.Program, Long(Token, Huge));
    EXPECT_TRUE(Shows(Got, D.Output(), 0)) << (Token ? "a long token" : "a long line");
    EXPECT_LE(Got.PeakKib, Reference.PeakKib + 512)
        << "peak resident KiB, " << (Token ? "a long token" : "a long line");
  }
}

TEST_P(FaultTest, InputOneByteAtATimeGivesTheSameDialogue) {
  const Dialogue& D = GetParam();
  Options How;
  How.Feed = {{D.Input()}};
  How.Feeding = harness::Pace::Trickle;
  EXPECT_TRUE(Shows(RunPiped(D.Program, How), D.Output(), 0));
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultTest, ::testing::ValuesIn(programs::Dialogues()), Name);

}  // namespace
