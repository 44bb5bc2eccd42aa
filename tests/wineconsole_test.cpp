// SPDX-License-Identifier: MIT
// Ctrl+C on the console of a Windows program under wine, where the Linux
// tests' way (a half line handed over with Ctrl+D) does not exist: at the
// first prompt and in the middle of an answer, the program ends with 255,
// after its output and a line end. The Ctrl+Z line ends it with 100, the
// report on the line after the one the console showed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness.hpp"
#include "programs.hpp"

namespace {

struct Case {
  const char* Name;
  std::string Prompt;
  std::string Answers;  // a whole dialogue's, ending it at once with 0

  friend void PrintTo(const Case& C, std::ostream* To) { *To << C.Name; }
};

class CtrlCTest : public ::testing::TestWithParam<Case> {};

TEST_P(CtrlCTest, EndsWith255OnAFreshLine) {
  for (const std::string Typed : {"", "3"}) {
    harness::Terminal Term(programs::Path(GetParam().Name));
    ASSERT_TRUE(Term.WaitFor(GetParam().Prompt)) << Term.Screen();
    if (!Typed.empty()) {
      Term.Type(Typed);
      ASSERT_TRUE(Term.WaitFor(GetParam().Prompt + Typed)) << Term.Screen();
    }
    Term.PressInterrupt();
    EXPECT_EQ(Term.Finish(), 255) << "typed " << Typed;
    EXPECT_EQ(Term.Screen(), GetParam().Prompt + Typed + "\n") << "typed " << Typed;
  }
}

// Ctrl+Z then Enter at the first prompt ends input; the console has shown
// the Enter, so the report (on the console, with no display for a box)
// follows on the next line. The harness's terminal has no suspend key, so
// Ctrl+Z reaches wine's console, which shows it as ^Z. The answers typed
// after it are never read; a program that took the Ctrl+Z line for a blank
// one would read them and end at once with 0, not wait.
TEST_P(CtrlCTest, CtrlZLineEndsWith100AndNoBlankLine) {
  harness::Terminal Term(programs::Path(GetParam().Name));
  ASSERT_TRUE(Term.WaitFor(GetParam().Prompt)) << Term.Screen();
  Term.Type("\x1a\n" + GetParam().Answers);
  EXPECT_EQ(Term.Finish(), 100);
  const std::string Shown = GetParam().Prompt + "^Z\n";
  ASSERT_TRUE(Term.Screen().starts_with(Shown)) << Term.Screen();
  EXPECT_TRUE(programs::IsReport(Term.Screen().substr(Shown.size()), 100)) << Term.Screen();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CtrlCTest,
    ::testing::Values(Case{"vacation", "In which month does the holiday begin?", "3\n15\n10\n"},
                      Case{"sportpick", "Input the degree celsius: ", "25\n"},
                      Case{"strictmax", "Input two numbers: ", "3 7\n"},
                      Case{"eithermax", "Input two numbers: ", "3 7\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
