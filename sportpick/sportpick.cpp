// SPDX-License-Identifier: MIT
// Asks for a temperature in degrees Celsius and names a sport for its range.
#include "sportpick.hpp"

#include <array>
#include <string_view>

#include "console.hpp"

namespace sportpick {
namespace {

using namespace textdialogue;

struct Range {
  Integer16 From;  // both bounds belong to the range
  Integer16 To;
  std::string_view Answer;
};

// Tested in this order; the first range that holds the temperature answers,
// so -13 and -12 are chess. Below -32727 nothing answers.
constexpr std::array<Range, 6> RangeTable{{
    {-32727, -258, "It's amauzing to have this temperature!!"},
    {-257, -12, "chess"},
    {-13, 0, "skilling"},
    {1, 21, "golf"},
    {22, 30, "tennis"},
    {31, 32767, "swimming"},
}};

constexpr std::string_view Prompt = "Input the degree celsius: ";

}  // namespace

void Run() {
  WriteText(Prompt);
  CheckIo();
  const Integer16 Temperature = ReadInteger();
  SkipRestOfLine();
  CheckIo();

  for (const Range& Row : RangeTable) {
    if (Temperature >= Row.From && Temperature <= Row.To) {
      WriteText(Row.Answer);
      CheckIo();
      return;
    }
  }
}

}  // namespace sportpick
