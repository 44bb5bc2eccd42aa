// SPDX-License-Identifier: MIT
// strictmax and eithermax as a user runs them. With equal numbers answered
// once by both, the two dialogues agree on every input.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <tuple>

#include "harness.hpp"
#include "programs.hpp"

namespace {

using harness::RunPiped;
using programs::Report;

// Runs both programs through the same cases by instantiating each suite with both paths, so one
// that strays from the other fails under its own path. Two suites feed input through a pipe and
// check output, errors and exit status separately; the third drives a terminal, where typed keys
// appear on the screen among the program's output.
const std::string Prompt = "Input two numbers: ";

struct PairCase {
  std::string Input;
  std::string Answer;

  // GoogleTest calls this to describe a failing case; PrintToString escapes line ends, so "3\n7\n"
  // stays on one line.
  friend void PrintTo(const PairCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Input);
  }
};

class MaximumTest : public ::testing::TestWithParam<std::tuple<std::string, PairCase>> {};

TEST_P(MaximumTest, WritesTheLargerOnALineOfItsOwn) {
  const auto& [Program, Case] = GetParam();
  const auto Got = RunPiped(Program, Case.Input);
  // The whole output is compared, so answering "4 4" twice would fail.
  EXPECT_EQ(Got.Out, Prompt + Case.Answer + "\n");
  EXPECT_EQ(Got.Err, "");
  EXPECT_EQ(Got.Status, 0);
}

// Expected answers wrap to 16 bits: 65535 counts as -1 and loses to 0, 65536 counts as 0 and loses
// to 5. $10 is hexadecimal 16.
INSTANTIATE_TEST_SUITE_P(
    Pairs, MaximumTest,
    ::testing::Combine(::testing::Values(programs::Path("strictmax"), programs::Path("eithermax")),
                       ::testing::Values(PairCase{"3 7\n", "7"}, PairCase{"7 3\n", "7"},
                                         PairCase{"-5 -9\n", "-5"}, PairCase{"4 4\n", "4"},
                                         PairCase{"-1 65535\n", "-1"}, PairCase{"3 7 9\n", "7"},
                                         PairCase{"3\n7\n", "7"}, PairCase{"3\n\n  7 junk\n", "7"},
                                         PairCase{"32767 -32768\n", "32767"},
                                         PairCase{"65535 0\n", "0"}, PairCase{"65536 5\n", "5"},
                                         PairCase{"$10 -$20", "16"})));

class MaximumErrorTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MaximumErrorTest, ABadOrMissingNumberComparesNothing) {
  // Text that is no number ends with 106, input that runs out with 100. Only the first entry names
  // std::pair; the rest take their type from it.
  for (const auto& [Input, Status] :
       {std::pair{"x 3\n", 106}, {"3 x\n", 106}, {"3\ny\n", 106}, {"3\n", 100}, {"", 100}}) {
    const auto Got = RunPiped(GetParam(), Input);
    EXPECT_EQ(Got.Out, Prompt) << Input;
    EXPECT_TRUE(std::regex_match(Got.Err, Report)) << Got.Err;
    EXPECT_EQ(Got.Status, Status) << Input;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, MaximumErrorTest,
                         ::testing::Values(programs::Path("strictmax"),
                                           programs::Path("eithermax")));

class MaximumTerminalTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MaximumTerminalTest, SecondNumberOnItsOwnLineGetsNoSecondPrompt) {
  harness::Terminal Term(GetParam());
  ASSERT_TRUE(Term.WaitFor(Prompt));
  Term.Type("3\n");
  // Waiting for the echo fixes the screen's order before more is typed.
  ASSERT_TRUE(Term.WaitFor(Prompt + "3\n"));
  Term.Type("7 9\n");
  EXPECT_EQ(Term.Finish(), 0);
  // A second prompt would show between the two typed lines; the 9 is ignored.
  EXPECT_EQ(Term.Screen(), Prompt + "3\n7 9\n7\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, MaximumTerminalTest,
                         ::testing::Values(programs::Path("strictmax"),
                                           programs::Path("eithermax")));

}  // namespace
