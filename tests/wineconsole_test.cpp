// SPDX-License-Identifier: MIT
// Ctrl+C on the console of a Windows program under wine, where the Linux
// tests' way (a half line handed over with Ctrl+D) does not exist: at the
// first prompt and in the middle of an answer, the program ends with 255,
// after its output and a line end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness.hpp"
#include "programs.hpp"

namespace {

struct Case {
  const char* Name;
  std::string Prompt;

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

INSTANTIATE_TEST_SUITE_P(Programs, CtrlCTest,
                         ::testing::Values(Case{"vacation",
                                                "In which month does the holiday begin?"},
                                           Case{"sportpick", "Input the degree celsius: "},
                                           Case{"strictmax", "Input two numbers: "},
                                           Case{"eithermax", "Input two numbers: "}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
