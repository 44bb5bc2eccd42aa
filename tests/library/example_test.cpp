// SPDX-License-Identifier: MIT
// The example program, built outside this tree against the installed
// library in each way a user would (library_test.sh), runs as the console
// promises: its bytes through a pipe and on a terminal, its statuses, and a
// report whose place names the example's own file and statement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "texts.hpp"

namespace {

const std::string Source = SOURCE_DIR;
const std::string Built = EXAMPLES_DIR;
const std::string Prompt = "Minutes since midnight? ";
const std::string Refusal = "That is not a number.\n";

// The first field of a place: the 16-bit fold of the FNV-1a hash of the
// source file's base name.
unsigned FileField(const std::string& BaseName) {
  std::uint32_t Hash = 2166136261U;
  for (const char C : BaseName) {
    Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619U;
  }
  return (Hash >> 16U) ^ (Hash & 0xFFFFU);
}

// The report of error Number at the check that ends the example's read
// statement: the line after its SkipRestOfLine.
std::string ReportAtRead(int Number) {
  std::ifstream File(Source + "/examples/clocktime/clocktime.cpp");
  unsigned Line = 0;
  unsigned Check = 0;
  bool AfterSkip = false;
  for (std::string Text; std::getline(File, Text);) {
    ++Line;
    if (AfterSkip && Text.find("CheckIo();") != std::string::npos) {
      Check = Line;
      break;
    }
    AfterSkip = Text.find("SkipRestOfLine();") != std::string::npos;
  }
  EXPECT_NE(Check, 0U) << "clocktime.cpp has no read statement";
  char Place[16];
  std::snprintf(Place, sizeof Place, "%04X:%04X", FileField("clocktime.cpp"), Check);
  return texts::Report(Number, Place) + "\n";
}

#ifdef WINE_PREFIX
// Built with mingw-w64 from the developers' ZIP (dev_zip_test.sh).
const std::string Executable = "clocktime.exe";
const auto Builds = ::testing::Values("find-package", "pkg-config", "compiler", "subproject");
#else
// Built with each compiler from the installed library (library_test.sh).
const std::string Executable = "clocktime";
const auto Builds =
    ::testing::Values("find-package-g++", "pkg-config-g++", "subproject-g++",
                      "find-package-clang++", "pkg-config-clang++", "subproject-clang++");
#endif

class ExampleBuild : public ::testing::TestWithParam<std::string> {
 protected:
  [[nodiscard]] std::string Program() const { return Built + "/" + GetParam() + "/" + Executable; }
};

TEST_P(ExampleBuild, AnswersThroughAPipe) {
  struct Case {
    std::string Input;
    std::string Out;
    std::string Err;
    int Status;
  };
  const std::vector<Case> Cases{
      {"1500\n615 and the rest\n", Prompt + Prompt + "It is 10:15.\n", "", 0},
      {"  $3C\n", Prompt + "It is 1:00.\n", "", 0},
      {"0\n", Prompt + "It is 0:00.\n", "", 0},
      {"1439\n", Prompt + "It is 23:59.\n", "", 0},
      {"1440\n0\n", Prompt + Prompt + "It is 0:00.\n", "", 0},
      // A token that is not a number is refused and asked again; the rest
      // of its line goes with it.
      {"ten 5\n615\n", Prompt + Refusal + Prompt + "It is 10:15.\n", "", 0},
      {"-1\nten\n$\n7\n", Prompt + Prompt + Refusal + Prompt + Refusal + Prompt + "It is 0:07.\n",
       "", 0},
      {"ten\n", Prompt + Refusal + Prompt, ReportAtRead(100), 100},
      {"", Prompt, ReportAtRead(100), 100},
  };
  for (const Case& C : Cases) {
    const harness::Result Got = harness::RunPiped(Program(), C.Input);
    EXPECT_EQ(Got.Out, C.Out) << "input " << ::testing::PrintToString(C.Input);
    EXPECT_EQ(Got.Err, C.Err) << "input " << ::testing::PrintToString(C.Input);
    EXPECT_EQ(Got.Status, C.Status) << "input " << ::testing::PrintToString(C.Input);
  }
}

TEST_P(ExampleBuild, AnswersOnATerminal) {
  harness::Terminal Term(Program());
  ASSERT_TRUE(Term.WaitFor(Prompt)) << Term.Screen();
  Term.Type("2000\n");
  ASSERT_TRUE(Term.WaitFor("2000\n" + Prompt)) << Term.Screen();
  Term.Type("61\n");
  EXPECT_EQ(Term.Finish(), 0);
  EXPECT_EQ(Term.Screen(), Prompt + "2000\n" + Prompt + "61\nIt is 1:01.\n");
}

#ifndef WINE_PREFIX
// Where input is a terminal that Ctrl+D ends (a Windows console ends it
// with a Ctrl+Z line: the console-window tests).
TEST_P(ExampleBuild, ReportsOnATerminalOnALineOfItsOwn) {
  harness::Terminal Term(Program());
  ASSERT_TRUE(Term.WaitFor(Prompt)) << Term.Screen();
  Term.Type("\x04");  // Ctrl+D: input ends at the prompt
  EXPECT_EQ(Term.Finish(), 100);
  EXPECT_EQ(Term.Screen(), Prompt + "\n" + ReportAtRead(100));
}
#endif

TEST_P(ExampleBuild, AsksAgainOnATerminalUntilCtrlC) {
  harness::Terminal Term(Program());
  ASSERT_TRUE(Term.WaitFor(Prompt)) << Term.Screen();
  Term.Type("noon\n");
  ASSERT_TRUE(Term.WaitFor("noon\n" + Refusal + Prompt)) << Term.Screen();
  Term.PressInterrupt();
  EXPECT_EQ(Term.Finish(), 255);
  EXPECT_EQ(Term.Screen(), Prompt + "noon\n" + Refusal + Prompt + harness::InterruptEcho + "\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, ExampleBuild, Builds,
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                           std::string Name;
                           for (const char C : Info.param) {
                             Name += C == '-' ? '_' : C == '+' ? 'p' : C;
                           }
                           return Name;
                         });

}  // namespace
