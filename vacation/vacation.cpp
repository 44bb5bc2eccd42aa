// SPDX-License-Identifier: MIT
// Asks when a holiday begins and how long it lasts, and names its end date by
// a modular rule in which every month is as long as the month it begins in.
#include "vacation.hpp"

#include <array>
#include <string_view>

#include "console.hpp"

namespace vacation {
namespace {

using namespace textdialogue;

struct Month {
  std::string_view Name;
  Integer16 MonthLength;
};

constexpr std::array<Month, 12> MonthTable{{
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

constexpr std::string_view MonthPrompt = "In which month does the holiday begin?";
constexpr std::string_view DayPrompt = "On which day?";
constexpr std::string_view LengthPrompt = "How long (in number of days) is the holiday?";
constexpr Integer16 LongestHoliday = 32766;
constexpr int DaysInYear = 365;

// Month counts run past 12 after the shift; a count of 12, 24 or 0 is December.
const Month& MonthOf(int MonthCount) {
  return MonthTable[static_cast<std::size_t>((MonthCount + 11) % 12)];
}

// One prompt statement and one read statement; a failure in either is
// reported at the place of the caller, so each question has its own place.
Integer16 Ask(std::string_view Prompt, Place Where = Place::Here()) {
  WriteText(Prompt);
  CheckIo(Where);
  const Integer16 Answer = ReadInteger();
  SkipRestOfLine();
  CheckIo(Where);
  return Answer;
}

}  // namespace

void Run() {
  Integer16 StartMonth = 0;
  do {
    StartMonth = Ask(MonthPrompt);  // line 63 (003F): the place the documents' examples show
  } while (StartMonth < 1 || StartMonth > 12);
  const Integer16 L = MonthOf(StartMonth).MonthLength;

  Integer16 StartDay = 0;
  do {
    StartDay = Ask(DayPrompt);
  } while (StartDay < 1 || StartDay > L);

  Integer16 HolidayLength = 0;
  do {
    HolidayLength = Ask(LengthPrompt);
  } while (HolidayLength < 0 || HolidayLength > LongestHoliday);

  // End-date rule. The sum is kept out of 16 bits so the longest holidays do
  // not wrap to a negative day.
  const int S = StartDay + HolidayLength;
  int EndDay = (S % DaysInYear) % L;
  const std::string_view StartMonthName = MonthOf(StartMonth).Name;
  int EndMonthCount = StartMonth + (S / L) % 12;
  if (EndDay == 0) {
    // Day 0 does not exist: it is the last day of the month before.
    EndDay = L;
    --EndMonthCount;
  }
  const std::string_view EndMonthName = MonthOf(EndMonthCount).Name;

  WriteText("Your holiday begins on ");
  WriteText(StartMonthName);
  WriteChar(' ');
  WriteInteger(StartDay);
  WriteText(", and ends on ");
  WriteText(EndMonthName);
  WriteChar(' ');
  WriteInteger(static_cast<Integer16>(EndDay));
  WriteChar('.');
  WriteLineEnd();
  CheckIo();
}

}  // namespace vacation
