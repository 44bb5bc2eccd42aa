// SPDX-License-Identifier: MIT
// The whole vacation dialogue on arbitrary input, against a model of it:
// three refusal loops, then the end date by the modular rule, with a day 0
// written as the last day of the month before and the sum kept from
// wrapping at 16 bits.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "dialogue.hpp"
#include "model.hpp"
#include "vacation.hpp"

namespace {

struct MonthRow {
  std::string_view Name;
  int Length;
};

constexpr std::array<MonthRow, 13> Calendar{{
    {"", 0},  // months are counted from 1
    {"January", 31},
    {"February", 28},
    {"March", 31},
    {"April", 30},
    {"May", 31},
    {"June", 30},
    {"July", 31},
    {"August", 31},
    {"September", 30},
    {"October", 31},
    {"November", 30},
    {"December", 31},
}};

// A month count past the shift: remainder 0 is December.
std::string_view NameOfCount(int Count) {
  const int Remainder = Count % 12;
  return Calendar[static_cast<std::size_t>(Remainder == 0 ? 12 : Remainder)].Name;
}

const model::Expected& Expect(std::string_view Typed) {
  static model::Expected Want;
  Want.Reset();
  model::Typing Input(Typed);

  // Asks until Accept holds for the answer; false when the dialogue ends here.
  const auto Ask = [&](std::string_view Prompt, int Statement, std::int16_t& Answer, auto Accept) {
    do {
      Want.Output += Prompt;
      if (!model::ReadStatement(Input, Want, Statement, std::span(&Answer, 1))) {
        return false;
      }
    } while (!Accept(Answer));
    return true;
  };

  std::int16_t Month = 0;
  std::int16_t Day = 0;
  std::int16_t Length = 0;
  if (!Ask("In which month does the holiday begin?", 0, Month,
           [](int M) { return 1 <= M && M <= 12; })) {
    return Want;
  }
  const MonthRow& Start = Calendar[static_cast<std::size_t>(Month)];
  if (!Ask("On which day?", 1, Day, [&](int D) { return 1 <= D && D <= Start.Length; }) ||
      !Ask("How long (in number of days) is the holiday?", 2, Length,
           [](int N) { return 0 <= N && N < 32767; })) {
    return Want;
  }

  const int Sum = Day + Length;
  int EndDay = Sum % 365 % Start.Length;
  int EndCount = Month + Sum / Start.Length % 12;
  if (EndDay == 0) {
    EndDay = Start.Length;
    EndCount -= 1;
  }
  Want.Output += "Your holiday begins on ";
  Want.Output += Start.Name;
  Want.Output += ' ';
  model::AppendInteger(Want.Output, Day);
  Want.Output += ", and ends on ";
  Want.Output += NameOfCount(EndCount);
  Want.Output += ' ';
  model::AppendInteger(Want.Output, EndDay);
  Want.Output += ".\n";
  return Want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Typed = fuzz::TextOf(Data, Size);
  memory::Feed(Typed);
  fuzz::RequireSame(memory::Run(vacation::Run), Expect(Typed));
  return 0;
}
