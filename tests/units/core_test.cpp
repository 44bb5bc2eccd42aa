// SPDX-License-Identifier: MIT
// The console's platform-free core over the memory platform, with no system
// call, so that the same cases hold in every build: the number syntax, the
// line skip, input cut into reads of any size, the line end of the system,
// the report's text after all output, and how much input a normal end used.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "memory_platform.hpp"
#include "platform.hpp"
#include "texts.hpp"

namespace {

using namespace textdialogue;

const std::string LineEnd(platform::LineEnd);

// The places of the statements below; the line fields are what a report
// shows of them.
constexpr Place FirstRead{"dialogue.cpp", 0x1A1};
constexpr Place SecondRead{"dialogue.cpp", 0x2B2};

// Reads two numbers, the second on the line after the first, and writes
// them: the shape of every dialogue's read statements.
void ReadTwoLines() {
  const Integer16 First = ReadInteger();
  SkipRestOfLine();
  CheckIo(FirstRead);
  const Integer16 Second = ReadInteger();
  CheckIo(SecondRead);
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
  std::size_t Used;       // input taken, at a normal end
  const char* Line = "";  // the report's line field, after an error
};

const std::vector<Case> Cases{
    {.Input = "3\n7\n", .Output = "3 7" + LineEnd, .Status = 0, .Used = 3},
    {.Input = "3 and the rest\n7 8\n", .Output = "3 7" + LineEnd, .Status = 0, .Used = 16},
    {.Input = "  \t\n\n-12\r\n+$7fFF", .Output = "-12 32767" + LineEnd, .Status = 0, .Used = 16},
    {.Input = "65536\n65535\n", .Output = "0 -1" + LineEnd, .Status = 0, .Used = 11},
    {.Input = "$FFFFFFFF\n-2147483647\n", .Output = "-1 1" + LineEnd, .Status = 0, .Used = 21},
    // Only a token's first 32 characters count.
    {.Input = std::string(31, '0') + "5" + "999\n1\n",
     .Output = "5 1" + LineEnd,
     .Status = 0,
     .Used = 37},
    {.Input = "2147483648\n1\n", .Output = "", .Status = BadNumber, .Used = 0, .Line = "01A1"},
    {.Input = "$100000000\n1\n", .Output = "", .Status = BadNumber, .Used = 0, .Line = "01A1"},
    {.Input = "3\n-\n", .Output = "", .Status = BadNumber, .Used = 0, .Line = "02B2"},
    {.Input = "3\n$\n", .Output = "", .Status = BadNumber, .Used = 0, .Line = "02B2"},
    {.Input = "3\n7x\n", .Output = "", .Status = BadNumber, .Used = 0, .Line = "02B2"},
    {.Input = "3\n\xC3\xA9\n", .Output = "", .Status = BadNumber, .Used = 0, .Line = "02B2"},
    {.Input = "3\n", .Output = "", .Status = EndOfInput, .Used = 0, .Line = "02B2"},
    {.Input = "3", .Output = "", .Status = EndOfInput, .Used = 0, .Line = "02B2"},
    {.Input = "", .Output = "", .Status = EndOfInput, .Used = 0, .Line = "01A1"},
};

const std::regex Report(texts::ReportPattern());

class CoreTest : public ::testing::TestWithParam<std::size_t> {};

// Every case, with the input handed over whole and then in reads of a few
// bytes, so that tokens and lines are cut between refills.
TEST_P(CoreTest, ReadsTheSameWhateverTheReadSize) {
  const std::size_t Chunk = GetParam();
  std::set<std::string> Files;
  for (const Case& C : Cases) {
    memory::Feed(C.Input, Chunk);
    const memory::Outcome Got = memory::Run(ReadTwoLines);
    const std::string Shown = "input \"" + C.Input + "\", reads of " + std::to_string(Chunk);
    EXPECT_EQ(Got.Output, C.Output) << Shown;
    EXPECT_EQ(Got.Status, C.Status) << Shown;
    if (C.Status == 0) {
      EXPECT_EQ(Got.Error, "") << Shown;
      EXPECT_EQ(Got.Used, C.Used) << Shown;
      continue;
    }
    // The whole report, naming the check that failed; one file, one field.
    const std::string Error(Got.Error);
    std::smatch Fields;
    ASSERT_TRUE(std::regex_match(Error, Fields, Report)) << Shown << ": " << Error;
    EXPECT_EQ(Fields[1], std::to_string(C.Status)) << Shown;
    EXPECT_EQ(Fields[4], C.Line) << Shown;
    Files.insert(Fields[3]);
  }
  EXPECT_EQ(Files.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, CoreTest, ::testing::Values(65536, 1, 2, 3),
                         [](const auto& Info) { return "Reads" + std::to_string(Info.param); });

// Writes a prompt and fails its read: the prompt, then the report.
void PromptThenBadNumber() {
  WriteText("Prompt?");
  CheckIo();
  WriteInteger(ReadInteger());
  CheckIo({"dialogue.cpp", 0x1BEEF});
}

TEST(CoreReport, FollowsAllOutputAndNamesThePlaceInHex) {
  memory::Feed("x\n");
  const memory::Outcome Got = memory::Run(PromptThenBadNumber);
  EXPECT_EQ(Got.Output, "Prompt?");  // nothing written once the status is set
  EXPECT_EQ(Got.Status, BadNumber);
  // The line's low 16 bits, as four digits.
  const std::string Error(Got.Error);
  std::smatch Fields;
  ASSERT_TRUE(std::regex_match(Error, Fields, Report)) << Error;
  EXPECT_EQ(Fields[1], "106");
  EXPECT_EQ(Fields[4], "BEEF");
}

// Asks until the answer is a number, saying so after each token that is not
// one, and writes the number.
constexpr Place AskRead{"dialogue.cpp", 0x3C3};

void AskUntilANumber() {
  for (;;) {
    WriteText("Number? ");
    CheckIo();
    const std::optional<Integer16> Answer = TryReadInteger();
    CheckIo(AskRead);
    if (Answer) {
      WriteInteger(*Answer);
      WriteLineEnd();
      CheckIo();
      return;
    }
    WriteText("Not one. ");
    CheckIo();
  }
}

struct AskCase {
  std::string Input;
  memory::System::InputEnd Ends;
  int Bad;           // tokens refused before the end
  std::string Last;  // the number written, after a normal end
  int Status;
};

const std::vector<AskCase> AskCases{
    {"12\n", memory::System::InputEnd::End, 0, "12", 0},
    {"ten 5\n", memory::System::InputEnd::End, 1, "5", 0},
    // Each token that is not a number is refused on its own, on a line or across lines.
    {"x y\n\n$ -7\n", memory::System::InputEnd::End, 3, "-7", 0},
    {"2147483648\n" + std::string(40, 'z') + " $7FFF\n", memory::System::InputEnd::End, 2, "32767",
     0},
    // The ends of input end the program as a read's do.
    {"ten", memory::System::InputEnd::End, 1, "", EndOfInput},
    {"ten\n", memory::System::InputEnd::Failure, 1, "", EndOfInput},
    {"ten\n", memory::System::InputEnd::Interrupt, 1, "", Interrupted},
};

TEST_P(CoreTest, AsksAgainAfterATokenThatIsNotANumber) {
  const std::size_t Chunk = GetParam();
  for (const AskCase& C : AskCases) {
    memory::System With;
    With.Chunk = Chunk;
    With.Ends = C.Ends;
    memory::Feed(C.Input, With);
    const memory::Outcome Got = memory::Run(AskUntilANumber);
    const std::string Shown = "input \"" + C.Input + "\", reads of " + std::to_string(Chunk);
    std::string Output;
    for (int Refused = 0; Refused < C.Bad; ++Refused) {
      Output += "Number? Not one. ";
    }
    Output += "Number? ";
    if (C.Status == 0) {
      Output += C.Last + LineEnd;
    }
    EXPECT_EQ(Got.Output, Output) << Shown;
    EXPECT_EQ(Got.Status, C.Status) << Shown;
    const std::string Error(Got.Error);
    std::smatch Fields;
    if (C.Status == EndOfInput) {
      ASSERT_TRUE(std::regex_match(Error, Fields, Report)) << Shown << ": " << Error;
      EXPECT_EQ(Fields[1], "100") << Shown;
      EXPECT_EQ(Fields[4], "03C3") << Shown;
    } else {
      EXPECT_EQ(Error, "") << Shown;
    }
  }
}

}  // namespace
