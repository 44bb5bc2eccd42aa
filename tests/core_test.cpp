// SPDX-License-Identifier: MIT
// The console's platform-free core over the memory platform, with no system
// call, so that the same cases hold in every build: the number syntax, the
// line skip, input cut into reads of any size, the line end of the system,
// the report's text after all output, and how much input a normal end used.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "memory_platform.hpp"
#include "platform.hpp"

namespace {

using namespace console;

const std::string LineEnd(platform::LineEnd);

// Reads two numbers, the second on the line after the first, and writes
// them: the shape of every dialogue's read statements.
void ReadTwoLines() {
  const Integer16 First = ReadInteger();
  SkipRestOfLine();
  CheckIo();
  const Integer16 Second = ReadInteger();
  CheckIo();
  WriteInteger(First);
  WriteChar(' ');
  WriteInteger(Second);
  WriteLineEnd();
  CheckIo();
}

struct Case {
  std::string Input;
  std::string Output;  // before the report, if any
  int Status;
  std::size_t Used;  // input taken, at a normal end
};

const std::vector<Case> Cases{
    {"3\n7\n", "3 7" + LineEnd, 0, 3},
    {"3 and the rest\n7 8\n", "3 7" + LineEnd, 0, 16},
    {"  \t\n\n-12\r\n+$7fFF", "-12 32767" + LineEnd, 0, 16},
    {"65536\n65535\n", "0 -1" + LineEnd, 0, 11},
    {"$FFFFFFFF\n-2147483647\n", "-1 1" + LineEnd, 0, 21},
    // Only a token's first 32 characters count.
    {std::string(31, '0') + "5" + "999\n1\n", "5 1" + LineEnd, 0, 37},
    {"2147483648\n1\n", "", BadNumber, 0},
    {"$100000000\n1\n", "", BadNumber, 0},
    {"3\n-\n", "", BadNumber, 0},
    {"3\n$\n", "", BadNumber, 0},
    {"3\n7x\n", "", BadNumber, 0},
    {"3\n\xC3\xA9\n", "", BadNumber, 0},
    {"3\n", "", EndOfInput, 0},
    {"3", "", EndOfInput, 0},
    {"", "", EndOfInput, 0},
};

class CoreTest : public ::testing::TestWithParam<std::size_t> {};

// Every case, with the input handed over whole and then in reads of a few
// bytes, so that tokens and lines are cut between refills.
TEST_P(CoreTest, ReadsTheSameWhateverTheReadSize) {
  const std::size_t Chunk = GetParam();
  for (const Case& C : Cases) {
    memory::Feed(C.Input, Chunk);
    const memory::Outcome Got = memory::Run(ReadTwoLines);
    const std::string Shown = "input \"" + C.Input + "\", reads of " + std::to_string(Chunk);
    EXPECT_EQ(Got.Output, C.Output) << Shown;
    EXPECT_EQ(Got.Status, C.Status) << Shown;
    if (C.Status == 0) {
      EXPECT_EQ(Got.Error, "") << Shown;
      EXPECT_EQ(Got.Used, C.Used) << Shown;
    } else {
      EXPECT_EQ(Got.Error.substr(0, 17), "Runtime error " + std::to_string(C.Status)) << Shown;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, CoreTest, ::testing::Values(65536, 1, 2, 3),
                         [](const auto& Info) { return "Reads" + std::to_string(Info.param); });

// Writes a prompt and fails its read: the prompt, then the report.
void PromptThenBadNumber() {
  WriteText("Prompt?");
  CheckIo();
  WriteInteger(ReadInteger());
  CheckIo();
}

TEST(CoreReport, FollowsAllOutputAndNamesThePlaceInHex) {
  memory::Feed("x\n");
  const memory::Outcome Got = memory::Run(PromptThenBadNumber);
  EXPECT_EQ(Got.Output, "Prompt?");  // nothing written once the status is set
  EXPECT_EQ(Got.Status, BadNumber);
  const std::string Report(Got.Error);
  ASSERT_EQ(Report.size(), std::string("Runtime error 106 at 0000:0000.").size()) << Report;
  EXPECT_EQ(Report.substr(0, 21), "Runtime error 106 at ");
  EXPECT_EQ(Report.find_first_not_of("0123456789ABCDEF", 21), 25U) << Report;
  EXPECT_EQ(Report.substr(25, 1), ":");
  EXPECT_EQ(Report.find_first_not_of("0123456789ABCDEF", 26), 30U) << Report;
  EXPECT_EQ(Report.substr(30), ".");

  // The same statement gives the same place on every run.
  memory::Feed("y\n");
  EXPECT_EQ(std::string(memory::Run(PromptThenBadNumber).Error), Report);
}

}  // namespace
