// SPDX-License-Identifier: MIT
// sportpick as a user runs it: every range boundary from both sides.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using harness::RunPiped;
using programs::Shows;
// Copied while globals are initialised: programs::All is defined earlier, through the include, so
// the lookup finds it filled. An unknown name throws here, before any test runs.
const std::string Sportpick = programs::Path("sportpick");

const std::string& Prompt = texts::TemperaturePrompt;
// Shows compares output byte for byte, so this odd spelling must stay equal to the program's.
const std::string Remark = "It's amauzing to have this temperature!!";

struct TemperatureCase {
  std::string Typed;
  std::string Answer;  // written with no line end; empty when none

  // Lets a failing case be reported by what was typed.
  friend void PrintTo(const TemperatureCase& Case, std::ostream* To) { *To << Case.Typed; }
};

class TemperatureTest : public ::testing::TestWithParam<TemperatureCase> {};

// The line end is added here, so Typed leaves it out. Status 0 also makes Shows demand empty
// standard error.
TEST_P(TemperatureTest, AnswersWithTheFirstRangeThatHoldsIt) {
  EXPECT_TRUE(Shows(RunPiped(Sportpick, GetParam().Typed + "\n"), Prompt + GetParam().Answer, 0));
}

// Neighbouring values pin each change of answer: 21 gives golf, 22 tennis. Wrapped as signed
// 16-bit numbers, 65535 is -1, 65536 is 0, 32768 is -32768 and $FFF0 is -16.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, TemperatureTest,
    ::testing::Values(TemperatureCase{"-32768", ""}, TemperatureCase{"-32728", ""},
                      TemperatureCase{"-32727", Remark}, TemperatureCase{"-258", Remark},
                      TemperatureCase{"-257", "chess"}, TemperatureCase{"-14", "chess"},
                      TemperatureCase{"-13", "chess"}, TemperatureCase{"-12", "chess"},
                      TemperatureCase{"-11", "skilling"}, TemperatureCase{"0", "skilling"},
                      TemperatureCase{"1", "golf"}, TemperatureCase{"21", "golf"},
                      TemperatureCase{"22", "tennis"}, TemperatureCase{"30", "tennis"},
                      TemperatureCase{"31", "swimming"}, TemperatureCase{"32767", "swimming"},
                      // read as their low 16 bits
                      TemperatureCase{"65536", "skilling"}, TemperatureCase{"65535", "skilling"},
                      TemperatureCase{"32768", ""}, TemperatureCase{"$FFF0", "chess"},
                      // the rest of the line is not read
                      TemperatureCase{"25 x y", "tennis"}, TemperatureCase{"\n\n  -300", Remark}));

// With 106 expected, Shows also requires standard error to be exactly one report of that number.
TEST(SportpickErrors, NotANumberAnswersNothing) {
  EXPECT_TRUE(Shows(RunPiped(Sportpick, "warm\n"), Prompt, 106));
}

}  // namespace
