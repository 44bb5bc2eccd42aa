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

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using harness::Options;
using harness::RunPiped;

using texts::DayPrompt;
using texts::LengthPrompt;
using texts::MonthPrompt;
using texts::TemperaturePrompt;
using texts::TwoNumbersPrompt;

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
      {programs::Path("sportpick"), {{"25\n"}}, 0, TemperaturePrompt + "tennis", 0},
      {programs::Path("sportpick"), {{"25\n"}}, 1, TemperaturePrompt, 255},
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
      {programs::Path("sportpick"), TemperaturePrompt + "tennis", 3},
      {programs::Path("strictmax"), TwoNumbersPrompt + "7\n", 20},
      {programs::Path("eithermax"), TwoNumbersPrompt + "9\n", 24},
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
  // The SIGINT comes at the prompt, and the answer, if any, only once it is
  // taken: a program deaf to it waits on until its time limit.
  struct Case {
    harness::Sigint Parent;
    std::string Answer;
    std::string Out;
    int Status;
  };
  const std::vector<Case> Cases{
      {harness::Sigint::Default, "", TemperaturePrompt, 255},
      {harness::Sigint::Blocked, "", TemperaturePrompt, 255},
      {harness::Sigint::Ignored, "25\n", TemperaturePrompt + "tennis", 0},
  };
  for (const Case& C : Cases) {
    Options How;
    How.Parent = C.Parent;
    How.Interrupt = {.Times = 1, .After = TemperaturePrompt, .ThenFeed = true};
    How.Feed = {{C.Answer}};
    How.Limit = std::chrono::seconds(10);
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
    const auto Got = LoseAnswer(programs::Path("strictmax"), TwoNumbersPrompt, Answer);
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

// A prompt's write and its answer's read are two statements with two places,
// except in vacation, whose questions are one place each (vacation_test).
TEST(LostWrite, PromptAndReadAreTwoPlaces) {
  for (const programs::Dialogue& D : programs::Dialogues()) {
    if (D.Family == "vacation") {
      continue;
    }
    Options Full;
    Full.Out = harness::Output::Full;
    const std::string Prompt = PlaceOf(RunPiped(D.Program, Full).Err, 101);
    const std::string Read = PlaceOf(RunPiped(D.Program, "x\n").Err, 106);
    EXPECT_NE(Prompt, "") << D.Name;
    EXPECT_NE(Read, "") << D.Name;
    EXPECT_NE(Prompt, Read) << D.Name;
  }
}

using programs::StatementPlace;

// With the reader gone after the first prompt, the first statement lost is
// the one after it, whether the program waits for each answer or has them
// all before it writes again.
TEST(LostWrite, NamesTheStatementAfterTheFirstPromptHoweverTheAnswersCome) {
  for (const programs::Dialogue& D : programs::Dialogues()) {
    const std::string Expected = StatementPlace(D, 1);
    ASSERT_NE(Expected, "") << D.Name;
    ASSERT_NE(Expected, StatementPlace(D, 0)) << D.Name;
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
      EXPECT_EQ(PlaceOf(Got.Err, 101), Expected) << D.Name << ": " << Got.Err;
    }
  }
}

// Output that the system takes only in part (a file size limit): the report
// names the statement of the first byte not taken, however input came. With
// the answers read at once, every prompt after the first and the result are
// pending together, and the limit falls in one of them or between two.
TEST(LimitedOutput, NamesTheStatementOfTheFirstByteNotTaken) {
  for (const programs::Dialogue& D : programs::Dialogues()) {
    std::vector<std::string> Places;  // by statement: the prompts, then the result
    for (std::size_t Statement = 0; Statement <= D.Steps.size(); ++Statement) {
      Places.push_back(StatementPlace(D, Statement));
      ASSERT_NE(Places.back(), "") << D.Name << " " << Statement;
      ASSERT_EQ(std::set(Places.begin(), Places.end()).size(), Places.size()) << D.Name;
    }
    // Answers at once come from a file, typed ones through a pipe.
    struct Case {
      harness::Pace Feeding;
      std::size_t Limit;
      std::size_t Statement;
    };
    const std::size_t Result = D.Steps.size();
    std::vector<Case> Cases{{harness::Pace::AtOnce, D.Output().size() - 1, Result}};
    // At the end of each prompt, and one byte into what follows it.
    for (std::size_t Question = 0; Question < D.Steps.size(); ++Question) {
      const std::size_t Asked = D.Prompts(Question + 1).size();
      for (const std::size_t Limit : {Asked, Asked + 1}) {
        for (const auto Pace : {harness::Pace::AtOnce, harness::Pace::Typed}) {
          Cases.push_back({Pace, Limit, Question + 1});
        }
      }
    }
    for (const Case& C : Cases) {
      Options How;
      How.In = C.Feeding == harness::Pace::Typed ? harness::Input::Pipe : harness::Input::File;
      How.Feeding = C.Feeding;
      for (const programs::Step& S : D.Steps) {
        How.Feed.push_back({S.Answer});
      }
      How.Out = harness::Output::LimitedFile;
      How.FileLimit = C.Limit;
      const auto Got = RunPiped(D.Program, How);
      const std::string Row = D.Name + " cut at " + std::to_string(C.Limit) +
                              (C.Feeding == harness::Pace::Typed ? ", typed" : "");
      EXPECT_EQ(Got.Out, D.Output().substr(0, C.Limit)) << Row;
      EXPECT_EQ(Got.Status, 101) << Row;
      EXPECT_EQ(PlaceOf(Got.Err, 101), Places[C.Statement]) << Row << ": " << Got.Err;
    }
  }
}

// Had every statement flushed, the lost question would have failed before
// the bad answer after it was read: the loss is the error, at the question.
TEST(LimitedOutput, ALossBeforeABadAnswerIsTheError) {
  const programs::Dialogue& Vacation = programs::FirstOf("vacation");
  const std::string Month = StatementPlace(Vacation, 0);
  ASSERT_NE(Month, "");
  Options How;
  How.In = harness::Input::File;
  How.Out = harness::Output::LimitedFile;
  How.FileLimit = 40;  // the month question, and two bytes of it again
  How.Feed = {{"13\nx\n"}};
  const auto Bad = RunPiped(Vacation.Program, How);
  How.Feed = {{"13\n3\n15\n10\n"}};
  const auto Good = RunPiped(Vacation.Program, How);
  EXPECT_EQ(Bad.Status, 101) << Bad.Err;
  EXPECT_EQ(Good.Status, 101) << Good.Err;
  EXPECT_EQ(PlaceOf(Bad.Err, 101), Month) << Bad.Err;
  EXPECT_EQ(PlaceOf(Good.Err, 101), Month) << Good.Err;
}

using programs::WithoutPlaces;
const auto Report = programs::BlankReport;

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
    {.Name = "AnswerAfterPartialLine",
     .Program = "sportpick",
     .Streams = All,
     .Steps = {{TemperaturePrompt, "12\x04"}, {"", "\x04"}},
     .Screen = TemperaturePrompt + "12\ngolf",
     .Status = 0},
    {.Name = "ReportRightAfterPrompt",
     .Program = "vacation",
     .Streams = All,
     .Steps = {{MonthPrompt, "\x04"}},
     .Screen = MonthPrompt + "\n" + Report(100),
     .Status = 100},
    {.Name = "AnswerAfterSecondPartialLine",
     .Program = "strictmax",
     .Streams = All,
     .Steps = {{TwoNumbersPrompt, "3 4\x04"}, {"", "\x04"}},
     .Screen = TwoNumbersPrompt + "3 4\n4\n",
     .Status = 0},
    // Enter already started the line: nothing is added.
    {.Name = "ReportAfterWholeLine",
     .Program = "strictmax",
     .Streams = All,
     .Steps = {{TwoNumbersPrompt, "3\n"}, {"", "\x04"}},
     .Screen = TwoNumbersPrompt + "3\n" + Report(100),
     .Status = 100},
    // The prompt after a whole line moved the cursor off the line start.
    {.Name = "ReportAfterPromptThatFollowedAWholeLine",
     .Program = "vacation",
     .Streams = All,
     .Steps = {{MonthPrompt, "3\n"}, {DayPrompt, "\x04"}},
     .Screen = MonthPrompt + "3\n" + DayPrompt + "\n" + Report(100),
     .Status = 100},
    // Input ended before the next prompt, which the report must not follow.
    {.Name = "ReportAfterPromptThatFollowedTheEnd",
     .Program = "vacation",
     .Streams = All,
     .Steps = {{MonthPrompt, "3\x04"}, {"", "\x04"}},
     .Screen = MonthPrompt + "3\n" + DayPrompt + "\n" + Report(100),
     .Status = 100},
    {.Name = "ReportAfterThirdPrompt",
     .Program = "vacation",
     .Streams = All,
     .Steps = {{MonthPrompt, "3\n"}, {DayPrompt, "12\x04"}, {"", "\x04"}},
     .Screen = MonthPrompt + "3\n" + DayPrompt + "12\n" + LengthPrompt + "\n" + Report(100),
     .Status = 100},
    // The prompts are in a file: the screen shows only the echo.
    // As through `| tee`: the prompt reaches the screen unseen by the
    // program, so a report at it follows it on its line there; Enter first
    // puts the report on a line of its own.
    {.Name = "OutputPipedReportAtThePrompt",
     .Program = "vacation",
     .Streams = OutputPiped,
     .Steps = {{MonthPrompt, "\x04"}},
     .Screen = Report(100),
     .Status = 100,
     .PipedOutput = MonthPrompt},
    {.Name = "OutputPipedReportAfterEnter",
     .Program = "vacation",
     .Streams = OutputPiped,
     .Steps = {{MonthPrompt, "\n\x04"}},
     .Screen = "\n" + Report(100),
     .Status = 100,
     .PipedOutput = MonthPrompt},
    {.Name = "OutputPipedReportAfterWholeLine",
     .Program = "vacation",
     .Streams = OutputPiped,
     .Steps = {{MonthPrompt, "3\n"}, {DayPrompt, "\x04"}},
     .Screen = "3\n" + Report(100),
     .Status = 100,
     .PipedOutput = MonthPrompt + DayPrompt},
    {.Name = "OutputPipedAnswerAfterPartialLine",
     .Program = "sportpick",
     .Streams = OutputPiped,
     .Steps = {{TemperaturePrompt, "12\x04"}, {"", "\x04"}},
     .Screen = "12\n",
     .Status = 0,
     .PipedOutput = TemperaturePrompt + "golf"},
    {.Name = "OutputPipedReportAfterPartialLine",
     .Program = "strictmax",
     .Streams = OutputPiped,
     .Steps = {{TwoNumbersPrompt, "3\x04"}, {"", "\x04"}},
     .Screen = "3\n" + Report(100),
     .Status = 100,
     .PipedOutput = TwoNumbersPrompt},
    // Nothing is echoed from a pipe: the cursor stays after the prompt.
    {.Name = "InputPipedBadNumber",
     .Program = "vacation",
     .Streams = InputPiped,
     .Steps = {{"", "x\n"}},
     .Screen = MonthPrompt + "\n" + Report(106),
     .Status = 106},
    {.Name = "InputPipedEmpty",
     .Program = "vacation",
     .Streams = InputPiped,
     .Steps = {},
     .Screen = MonthPrompt + "\n" + Report(100),
     .Status = 100},
    {.Name = "InputPipedWithoutLineEnd",
     .Program = "sportpick",
     .Streams = InputPiped,
     .Steps = {{"", "12"}},
     .Screen = TemperaturePrompt + "golf",
     .Status = 0},
    // The report is in a file and nothing was echoed: no line end is owed.
    {.Name = "InputAndErrorsPipedBadNumber",
     .Program = "vacation",
     .Streams = {.Input = false, .Error = false},
     .Steps = {{"", "x\n"}},
     .Screen = MonthPrompt,
     .Status = 106,
     .PipedErrors = Report(106)},
    // The report is in a file; the line end owed to the screen still comes.
    {.Name = "ErrorsPipedReportAfterPartialLine",
     .Program = "strictmax",
     .Streams = ErrorsPiped,
     .Steps = {{TwoNumbersPrompt, "3\x04"}, {"", "\x04"}},
     .Screen = TwoNumbersPrompt + "3\n",
     .Status = 100,
     .PipedOutput = "",
     .PipedErrors = Report(100)},
    {.Name = "ErrorsPipedReportRightAfterPrompt",
     .Program = "vacation",
     .Streams = ErrorsPiped,
     .Steps = {{MonthPrompt, "\x04"}},
     .Screen = MonthPrompt + "\n",
     .Status = 100,
     .PipedOutput = "",
     .PipedErrors = Report(100)},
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

// Refused months read from a file, output the terminal, and a SIGINT (sent
// with kill, so nothing is echoed and nothing dropped) while the program
// works through them. Eight long answers fill each read, so about half the
// time prompts are pending, written but not yet out: they go out first, and
// the line end after them. Where the SIGINT lands is left to chance; each
// run is right wherever it lands, and about half the runs land with prompts
// pending.
TEST(InterruptWithOutputPending, ThePromptsGoOutAndThenTheLineEnd) {
  const std::string Answer = std::string(8191, '0') + "\n";  // month 0: asked again
  std::FILE* Answers = std::tmpfile();
  ASSERT_NE(Answers, nullptr);
  for (int I = 0; I < 8192; ++I) {
    std::fputs(Answer.c_str(), Answers);
  }
  std::fflush(Answers);
  // Then blanks, a hole of 64 GiB, so that input does not end before the
  // SIGINT on however busy a machine.
  ASSERT_EQ(ftruncate(fileno(Answers), (off_t{64} << 30) + (off_t{64} << 20)), 0);
  for (int Run = 0; Run < 20; ++Run) {
    lseek(fileno(Answers), 0, SEEK_SET);
    harness::Terminal Term(
        programs::Path("vacation"),
        harness::Setup{.Streams = {.Input = false}, .GivenInput = fileno(Answers)});
    ASSERT_TRUE(Term.WaitFor(MonthPrompt)) << Run;
    ASSERT_TRUE(Term.WaitUntilRead(Term.BytesRead() + (std::size_t{1} << 20))) << Run;
    ASSERT_TRUE(Term.SendInterrupt()) << Run;
    ASSERT_EQ(Term.Finish(), 255) << Run;
    const std::string& Shown = Term.Screen();
    std::string Prompts;
    while (Prompts.size() + 1 < Shown.size()) {
      Prompts += MonthPrompt;
    }
    ASSERT_EQ(Shown, Prompts + "\n") << Run;
  }
  std::fclose(Answers);
}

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
