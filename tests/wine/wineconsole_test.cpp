// SPDX-License-Identifier: MIT
// Ctrl+C on the console of a Windows program under wine, where the Linux
// tests' way (a half line handed over with Ctrl+D) does not exist: at the
// first prompt and in the middle of an answer, the program ends with 255,
// after its output and a line end. The Ctrl+Z line ends it with 100, the
// report on the line after the one the console showed.
#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"
#include "programs.hpp"

namespace {

// Every program's ordinary dialogue: its first prompt, and answers that end
// it at once with 0.
class CtrlCTest : public ::testing::TestWithParam<programs::Dialogue> {};

TEST_P(CtrlCTest, EndsWith255OnAFreshLine) {
  for (const std::string Typed : {"", "3"}) {
    harness::Terminal Term(GetParam().Program);
    ASSERT_TRUE(Term.WaitFor(GetParam().Steps[0].Prompt)) << Term.Screen();
    if (!Typed.empty()) {
      Term.Type(Typed);
      ASSERT_TRUE(Term.WaitFor(GetParam().Steps[0].Prompt + Typed)) << Term.Screen();
    }
    Term.PressInterrupt();
    EXPECT_EQ(Term.Finish(), 255) << "typed " << Typed;
    EXPECT_EQ(Term.Screen(), GetParam().Steps[0].Prompt + Typed + "\n") << "typed " << Typed;
  }
}

// Ctrl+Z then Enter at the first prompt ends input; the console has shown
// the Enter, so the report (on the console, with no display for a box)
// follows on the next line. The harness's terminal has no suspend key, so
// Ctrl+Z reaches wine's console, which shows it as ^Z. The answers typed
// after it are never read; a program that took the Ctrl+Z line for a blank
// one would read them and end at once with 0, not wait.
TEST_P(CtrlCTest, CtrlZLineEndsWith100AndNoBlankLine) {
  harness::Terminal Term(GetParam().Program);
  ASSERT_TRUE(Term.WaitFor(GetParam().Steps[0].Prompt)) << Term.Screen();
  Term.Type("\x1a\n" + GetParam().Input());
  EXPECT_EQ(Term.Finish(), 100);
  const std::string Shown = GetParam().Steps[0].Prompt + "^Z\n";
  ASSERT_TRUE(Term.Screen().starts_with(Shown)) << Term.Screen();
  EXPECT_TRUE(programs::IsReport(Term.Screen().substr(Shown.size()), 100)) << Term.Screen();
}

INSTANTIATE_TEST_SUITE_P(Programs, CtrlCTest, ::testing::ValuesIn(programs::Dialogues()),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
