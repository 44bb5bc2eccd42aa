// SPDX-License-Identifier: MIT
// The tests' reader of the families' files: what a string's escapes become,
// and that a file it cannot read, or a member it lacks, is named with its
// place instead of being read as something else.
#include "json.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Two table-driven suites and one plain test feed short texts to json::Read under the file name
// t.json. A StringCase row compares the decoded string with the expected bytes. An ErrorCase row
// compares the whole exception message, so a change to the reader's wording or to its place
// counting shows up here. The last test reads one nested value and checks lookups on it, good and
// bad.
struct StringCase {
  std::string Name;
  std::string Json;
  std::string Text;

  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of
  // dumping the struct.
  friend void PrintTo(const StringCase& C, std::ostream* To) { *To << C.Name; }
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, EscapesBecomeTheirCharacters) {
  EXPECT_EQ(json::Read(GetParam().Json, "t.json").String(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringTest,
    ::testing::Values(StringCase{"Plain", R"("plain")", "plain"},
                      StringCase{"ControlEscapes", R"("\n\r\t\b\f")", "\n\r\t\b\f"},
                      StringCase{"QuoteAndSlashes", R"("\"\\\/")", "\"\\/"},
                      StringCase{"ControlCodes", R"("\u0003\u001a\u007f")", "\x03\x1a\x7f"},
                      StringCase{"NonAscii", R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac"},
                      StringCase{"Utf8AsItIs", "\"caf\xc3\xa9\"", "caf\xc3\xa9"},
                      StringCase{"Empty", R"("")", ""}),
    [](const auto& Info) { return Info.param.Name; });

struct ErrorCase {
  std::string Name;
  std::string Json;
  std::string Message;

  friend void PrintTo(const ErrorCase& C, std::ostream* To) { *To << C.Name; }
};

class JsonErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// A text that is read without an exception fails through ADD_FAILURE; an exception of another type
// escapes the catch and fails the test too.
TEST_P(JsonErrorTest, NamesThePlaceOfWhatIsWrong) {
  try {
    json::Read(GetParam().Json, "t.json");
    ADD_FAILURE() << "read";
  } catch (const std::invalid_argument& Error) {
    EXPECT_EQ(Error.what(), GetParam().Message);
  }
}

// Lines and columns count from 1, and the place is where reading stood: the repeated "a" is
// reported at column 16, the closing brace, after its value 2.
INSTANTIATE_TEST_SUITE_P(
    Refused, JsonErrorTest,
    ::testing::Values(
        ErrorCase{"Nothing", "", "t.json:1:1: the text ends where a value was due"},
        ErrorCase{"CommaBeforeTheEnd", "{\"a\": 1,\n }", "t.json:2:2: expected a string"},
        ErrorCase{"NoComma", "[1 2]", "t.json:1:4: expected ']'"},
        ErrorCase{"SecondMember", "{\"a\": 1, \"a\": 2}", "t.json:1:16: a second member \"a\""},
        ErrorCase{"ControlCharacter", "\"a\nb\"",
                  "t.json:2:1: a control character in a string: "
                  "write it as an escape"},
        ErrorCase{"UnknownEscape", R"("\x")", "t.json:1:4: an unknown escape \\x"},
        ErrorCase{"ShortHex", R"("\u12")", "t.json:1:4: \\u wants four hex digits"},
        ErrorCase{"UnendedString", "\"open", "t.json:1:6: the string does not end"},
        ErrorCase{"Fraction", "1.5", "t.json:1:2: only whole numbers are read"},
        ErrorCase{"NotAWord", "tru", "t.json:1:1: not a value"},
        ErrorCase{"MoreAfter", "[] []", "t.json:1:4: more after the value"}),
    [](const auto& Info) { return Info.param.Name; });

TEST(JsonValue, AMissingMemberOrAnotherKindNamesTheValuesPlace) {
  const json::Value Top = json::Read("{\n  \"a\": [1, \"x\"],\n  \"b\": -7\n}", "t.json");
  EXPECT_EQ(Top["b"].Integer(), -7);
  EXPECT_EQ(Top["a"].Items().size(), 2U);
  EXPECT_TRUE(Top.Has("a"));
  EXPECT_FALSE(Top.Has("c"));
  // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the type and
  // also fails if nothing is thrown.
  EXPECT_THROW(
      {
        try {
          static_cast<void>(Top["c"]);
        } catch (const std::invalid_argument& Error) {
          EXPECT_STREQ(Error.what(), "t.json:1:1: no member \"c\"");
          throw;
        }
      },
      std::invalid_argument);
  EXPECT_THROW(
      {
        try {
          static_cast<void>(Top["a"].Strings());
        } catch (const std::invalid_argument& Error) {
          EXPECT_STREQ(Error.what(), "t.json:2:9: not a string");
          throw;
        }
      },
      std::invalid_argument);
}

}  // namespace
