// SPDX-License-Identifier: MIT
// vacation as a user runs it: through pipes and on a terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "harness.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using harness::RunPiped;
using programs::IsReport;
using programs::PlaceOf;
using programs::Shows;
// Checks a dialogue that asks for a month, a day and a length and answers with the first and last
// day of a holiday. The parameterised tests feed whole inputs through a pipe and compare the
// complete output and the exit status, so a missing or extra prompt fails as surely as a wrong
// date. The error tests also compare the places named in the reports, to tell which question
// failed. The terminal tests type an answer only once its prompt is on the screen, because there
// the echo mixes with the program's output.
const std::string Vacation = programs::Path("vacation");

using texts::DayPrompt;
using texts::LengthPrompt;
using texts::MonthPrompt;
// The output before the result when no answer is refused. A pipe echoes nothing, so the prompts
// stand back to back.
const std::string Prompts = MonthPrompt + DayPrompt + LengthPrompt;

// Input must hold answers that are accepted at the first try, since the test expects each prompt
// just once.
struct DateCase {
  std::string Input;  // month, day, length
  std::string Begins;
  std::string Ends;

  // GoogleTest finds this by argument-dependent lookup. PrintToString escapes the line ends, so a
  // case stays on one line in messages.
  friend void PrintTo(const DateCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Input);
  }
};

class EndDateTest : public ::testing::TestWithParam<DateCase> {};

std::string Sentence(const std::string& Begins, const std::string& Ends) {
  return "Your holiday begins on " + Begins + ", and ends on " + Ends + ".\n";
}

TEST_P(EndDateTest, WritesBeginAndEnd) {
  EXPECT_TRUE(Shows(RunPiped(Vacation, GetParam().Input),
                    Prompts + Sentence(GetParam().Begins, GetParam().Ends), 0));
}

// The expected dates here and in Edges fit one rule, not a calendar. Day plus length, divided by
// the first month's length, gives the months to move on; the same sum modulo 365, then modulo that
// length, gives the day. June 30 and 45 make 75: 75 / 30 is 2 months, remainder 15, so August 15.
// January 1 and 400 make 401: 401 / 31 is 12, so January again, and 401 modulo 365 is 36, which
// leaves day 5.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, EndDateTest,
                         ::testing::Values(DateCase{"3\n15\n10\n", "March 15", "March 25"},
                                           DateCase{"1\n25\n10\n", "January 25", "February 4"},
                                           DateCase{"2\n20\n10\n", "February 20", "March 2"},
                                           DateCase{"6\n30\n45\n", "June 30", "August 15"},
                                           DateCase{"11\n20\n15\n", "November 20", "December 5"},
                                           DateCase{"12\n20\n15\n", "December 20", "January 4"},
                                           DateCase{"12\n10\n5\n", "December 10", "December 15"},
                                           DateCase{"1\n1\n365\n", "January 1", "December 1"},
                                           DateCase{"1\n1\n400\n", "January 1", "January 5"},
                                           DateCase{"7\n4\n200\n", "July 4", "January 18"}));

// A remainder of 0 steps back one month and takes the first month's length as the day: April 1 and
// 359 make 360, twelve months on with 0 left, hence March 30. January 1 and 364 make 365, eleven
// months on with 0 left, hence November 31. The month -$FFF4 is -65524, which is 12 in 16 bits.
INSTANTIATE_TEST_SUITE_P(Edges, EndDateTest,
                         ::testing::Values(DateCase{"5\n10\n0\n", "May 10", "May 10"},
                                           DateCase{"2\n28\n1\n", "February 28", "March 1"},
                                           DateCase{"3\n31\n1\n", "March 31", "April 1"},
                                           DateCase{"4\n30\n5\n", "April 30", "May 5"},
                                           DateCase{"9\n1\n32766\n", "September 1", "September 12"},
                                           DateCase{"-$FFF4\n1\n3\n", "December 1", "December 4"},
                                           // An end day of 0 is the last day of the month before.
                                           DateCase{"1\n1\n30\n", "January 1", "January 31"},
                                           DateCase{"3\n31\n0\n", "March 31", "March 31"},
                                           DateCase{"4\n1\n359\n", "April 1", "March 30"},
                                           DateCase{"1\n1\n364\n", "January 1", "November 31"},
                                           DateCase{"1\n1\n395\n", "January 1", "December 31"},
                                           DateCase{"2\n1\n27\n", "February 1", "February 28"},
                                           // The sum does not wrap at 16 bits.
                                           DateCase{"1\n31\n32766\n", "January 31", "February 2"},
                                           DateCase{"12\n31\n32766\n", "December 31",
                                                    "January 2"}));

// Each month's name and length: its last day plus one is refused, its last
// day taken, and a holiday of no days ends where it begins.
struct MonthCase {
  int Number;
  std::string Name;
  int Length;

  friend void PrintTo(const MonthCase& Case, std::ostream* To) { *To << Case.Name; }
};

class MonthTest : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthTest, LastDayIsTheMonthsLength) {
  const auto& [Number, Name, Length] = GetParam();
  // For February this is 2, 29, 28, 0: the 29 must be refused and the 28 taken.
  const std::string Input = std::to_string(Number) + "\n" + std::to_string(Length + 1) + "\n" +
                            std::to_string(Length) + "\n0\n";
  const std::string LastDay = Name + " " + std::to_string(Length);
  // The second day prompt is the proof that the day past the end was refused.
  EXPECT_TRUE(Shows(RunPiped(Vacation, Input),
                    MonthPrompt + DayPrompt + DayPrompt + LengthPrompt + Sentence(LastDay, LastDay),
                    0));
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Months, MonthTest,
    ::testing::Values(MonthCase{1, "January", 31}, MonthCase{2, "February", 28},
                      MonthCase{3, "March", 31}, MonthCase{4, "April", 30}, MonthCase{5, "May", 31},
                      MonthCase{6, "June", 30}, MonthCase{7, "July", 31},
                      MonthCase{8, "August", 31}, MonthCase{9, "September", 30},
                      MonthCase{10, "October", 31}, MonthCase{11, "November", 30},
                      MonthCase{12, "December", 31}),
    [](const auto& Info) { return Info.param.Name; });

struct DialogueCase {
  std::string Name;
  std::string Input;
  std::string Out;

  friend void PrintTo(const DialogueCase& Case, std::ostream* To) { *To << Case.Name; }
};

class DialogueTest : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(DialogueTest, RefusedAnswersRepeatTheirPrompt) {
  EXPECT_TRUE(Shows(RunPiped(Vacation, GetParam().Input), GetParam().Out, 0));
}

// Expected wherever the accepted answers come to 3, 15 and 10, however they were written.
const std::string Result10 = "Your holiday begins on March 15, and ends on March 25.\n";

// Each refused number costs one more prompt. In Months, 13, 0, -5 and 65536 (0 in 16 bits) are
// refused before 12 is taken, which makes five month prompts. A length of 32767 is refused, while
// Edges has 32766 accepted. The 15 after the 3 in RestOfLineDiscarded must not serve as the day,
// and the last 10 in EmptyLinesSkipped counts without a line end.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DialogueTest,
    ::testing::Values(
        DialogueCase{"Months", "13\n0\n-5\n65536\n12\n1\n1\n",
                     MonthPrompt + MonthPrompt + MonthPrompt + MonthPrompt + MonthPrompt +
                         DayPrompt + LengthPrompt +
                         "Your holiday begins on December 1, and ends on December 2.\n"},
        DialogueCase{"February29", "2\n29\n0\n28\n0\n",
                     MonthPrompt + DayPrompt + DayPrompt + DayPrompt + LengthPrompt +
                         "Your holiday begins on February 28, and ends on February 28.\n"},
        DialogueCase{"April31", "4\n31\n30\n0\n",
                     MonthPrompt + DayPrompt + DayPrompt + LengthPrompt +
                         "Your holiday begins on April 30, and ends on April 30.\n"},
        DialogueCase{"Lengths", "3\n15\n32767\n-1\n10\n",
                     Prompts + LengthPrompt + LengthPrompt + Result10},
        DialogueCase{"RestOfLineDiscarded", "3 15\n15 99 x\n10\n", Prompts + Result10},
        DialogueCase{"EmptyLinesSkipped", "\n\n  \n3\n\t\n15\n\n10", Prompts + Result10},
        DialogueCase{"CrLfAndHex", "$3\r\n+15\r\n$a\r\n", Prompts + Result10}),
    [](const auto& Info) { return Info.param.Name; });

TEST(VacationErrors, NotANumberEndsAtThatQuestion) {
  const auto Month = RunPiped(Vacation, "13\nMarch\n3\n");
  EXPECT_TRUE(Shows(Month, MonthPrompt + MonthPrompt, 106));
  const auto Day = RunPiped(Vacation, "3\nfifteen\n");
  EXPECT_TRUE(Shows(Day, MonthPrompt + DayPrompt, 106));

  // Each statement has its own place, and the same one on every run.
  EXPECT_NE(Month.Err, Day.Err);
  // The earlier run failed only after a refused 13, this one at its first answer. The reports must
  // still match in full, so they may not depend on how often the question was asked.
  EXPECT_EQ(RunPiped(Vacation, "x\n").Err, Month.Err);
}

// One routine asks all three questions, yet each question is a place of its
// own: its lost prompt, a bad answer to it and input ending there all name it.
TEST(VacationErrors, AQuestionsPromptAndReadShareItsPlace) {
  harness::Options Full;
  Full.Out = harness::Output::Full;
  // A set drops duplicates, so three failures at the same place leave one element.
  const std::set<std::string> Month{PlaceOf(RunPiped(Vacation, Full).Err, 101),
                                    PlaceOf(RunPiped(Vacation, "x\n").Err, 106),
                                    PlaceOf(RunPiped(Vacation, "").Err, 100)};
  // The reader leaves once the month prompt has come, and only then is the 3 fed. The first write
  // to be lost is therefore the day prompt.
  harness::Options Gone;
  Gone.Out = harness::Output::ReaderLeaves;
  Gone.FeedAfter = MonthPrompt;
  Gone.Feed = {{"3\n"}};
  const std::set<std::string> Day{PlaceOf(RunPiped(Vacation, Gone).Err, 101),
                                  PlaceOf(RunPiped(Vacation, "3\nx\n").Err, 106),
                                  PlaceOf(RunPiped(Vacation, "3\n").Err, 100)};
  EXPECT_EQ(Month.size(), 1U);
  EXPECT_EQ(Day.size(), 1U);
  // Without this check, three reports with no place in them would also collapse to a single
  // element.
  EXPECT_FALSE(Month.contains("") || Day.contains(""));
  EXPECT_NE(Month, Day);
}

// The here-document supplies the answers, so the program does not read on in the shell's own
// script, and exec puts it in the shell's place, so the status is its own.
TEST(VacationErrors, ArgumentsAreIgnored) {
  // The harness passes none; a shell that passes some must get the same.
  const auto Got = RunPiped(
      "/bin/sh", "exec " + harness::ShellCommand(Vacation) + " a b --help <<EOF\n3\n15\n10\nEOF\n");
  EXPECT_TRUE(Shows(Got, Prompts + Result10, 0));
}

TEST(VacationTerminal, TranscriptWithEchoedAnswers) {
  harness::Terminal Term(Vacation);
  ASSERT_TRUE(Term.WaitFor(MonthPrompt));
  Term.Type("13\n");
  ASSERT_TRUE(Term.WaitFor("13\n" + MonthPrompt));
  Term.Type("3\n");
  ASSERT_TRUE(Term.WaitFor("3\n" + DayPrompt));
  Term.Type("\n15\n");  // an empty line: the program waits on, no new prompt
  ASSERT_TRUE(Term.WaitFor("15\n" + LengthPrompt));
  // The 1 is erased before Enter hands the line over, so the length read is 10 and not 110.
  Term.Type(
      "1\x7f"
      "10\n");  // Backspace edits the line before it is read
  EXPECT_EQ(Term.Finish(), 0);
  // ErasedEcho stands for what the terminal itself shows for the typed and erased 1, which stays
  // part of the recorded screen.
  EXPECT_EQ(Term.Screen(), MonthPrompt + "13\n" + MonthPrompt + "3\n" + DayPrompt + "\n15\n" +
                               LengthPrompt + harness::ErasedEcho("1") + "10\n" + Result10);
}

TEST(VacationTerminal, ErrorReportFollowsTheEcho) {
  harness::Terminal Term(Vacation);
  ASSERT_TRUE(Term.WaitFor(MonthPrompt));
  Term.Type("abc\n");
  EXPECT_EQ(Term.Finish(), 106);
  const std::string Echoed = MonthPrompt + "abc\n";
  // This must stop the test on failure: substr below throws if the screen is shorter than the
  // expected echo.
  ASSERT_TRUE(Term.Screen().starts_with(Echoed)) << Term.Screen();
  // Enter has already moved to a new line, so the report has to begin right after the echo, with
  // no further line end before it.
  EXPECT_TRUE(IsReport(Term.Screen().substr(Echoed.size()), 106)) << Term.Screen();
}

}  // namespace
