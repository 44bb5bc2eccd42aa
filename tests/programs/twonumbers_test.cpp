// SPDX-License-Identifier: MIT
// strictmax and eithermax as a user runs them. With equal numbers answered
// once by both, the two dialogues agree on every input.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using harness::RunPiped;
using programs::Shows;

// Runs each program of the family with two numbers and expects one prompt, then the larger number
// on a line of its own and status 0. One suite feeds pairs through a pipe, a second feeds input
// that is bad or ends early and expects an error status and no answer, and a third types the
// numbers on a terminal, where the echo joins the output. The same list of programs drives all
// three.
const std::string& Prompt = texts::TwoNumbersPrompt;
// Every program that asks and answers so.
const std::vector<std::string> FamilyPrograms = programs::PathsOf("twonumbers");

struct PairCase {
  std::string Input;
  std::string Answer;

  friend void PrintTo(const PairCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Input);
  }
};

class TwoNumbersTest : public ::testing::TestWithParam<std::tuple<std::string, PairCase>> {};

TEST_P(TwoNumbersTest, WritesTheLargerOnALineOfItsOwn) {
  const auto& [Program, Case] = GetParam();
  EXPECT_TRUE(Shows(RunPiped(Program, Case.Input), Prompt + Case.Answer + "\n", 0));
}

// Numbers are taken as signed 16-bit values: 65535 counts as -1, so it ties with -1 and loses to
// 0, and 65536 counts as 0, so 5 wins. A dollar sign marks hexadecimal: $10 is 16 and -$20 is -32.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TwoNumbersTest,
    ::testing::Combine(::testing::ValuesIn(FamilyPrograms),
                       ::testing::Values(PairCase{"3 7\n", "7"}, PairCase{"7 3\n", "7"},
                                         PairCase{"-5 -9\n", "-5"}, PairCase{"4 4\n", "4"},
                                         PairCase{"-1 65535\n", "-1"}, PairCase{"3 7 9\n", "7"},
                                         PairCase{"3\n7\n", "7"}, PairCase{"3\n\n  7 junk\n", "7"},
                                         PairCase{"32767 -32768\n", "32767"},
                                         PairCase{"65535 0\n", "0"}, PairCase{"65536 5\n", "5"},
                                         PairCase{"$10 -$20", "16"})));

class TwoNumbersErrorTest : public ::testing::TestWithParam<std::string> {};

// Status 106 answers text that is not a number, 100 input that ends before a number is found.
TEST_P(TwoNumbersErrorTest, ABadOrMissingNumberComparesNothing) {
  // The second number is a read of its own: input may end after the first.
  for (const auto& [Input, Status] :
       {std::pair{"x 3\n", 106}, {"3 x\n", 106}, {"3\ny\n", 106}, {"3\n", 100}, {"", 100}}) {
    EXPECT_TRUE(Shows(RunPiped(GetParam(), Input), Prompt, Status)) << Input;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, TwoNumbersErrorTest, ::testing::ValuesIn(FamilyPrograms));

class TwoNumbersTerminalTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TwoNumbersTerminalTest, SecondNumberOnItsOwnLineGetsNoSecondPrompt) {
  harness::Terminal Term(GetParam());
  ASSERT_TRUE(Term.WaitFor(Prompt));
  Term.Type("3\n");
  ASSERT_TRUE(Term.WaitFor(Prompt + "3\n"));
  Term.Type("7 9\n");
  EXPECT_EQ(Term.Finish(), 0);
  // The 9 is not compared: 3 and 7 are the pair, so the answer is 7.
  EXPECT_EQ(Term.Screen(), Prompt + "3\n7 9\n7\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, TwoNumbersTerminalTest, ::testing::ValuesIn(FamilyPrograms));

}  // namespace
