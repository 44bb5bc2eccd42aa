// SPDX-License-Identifier: MIT
// The whole vacation dialogue on arbitrary input and system faults, against
// a model of it: three refusal loops, then the end date found by walking a
// calendar day by day, in which every month is as long as the start month.
// The day wraps with the year and the month does not, as the rule has it;
// a day 0 is written as the last day of the month before, and the sum of
// day and length does not wrap at 16 bits.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dialogue.hpp"
#include "model.hpp"
#include "texts.hpp"
#include "vacation.hpp"

namespace {

constexpr std::array<std::string_view, 12> MonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The lengths by class: February, the four months of 30 days, the rest.
int LengthOf(int Month) {
  if (Month == 2) {
    return 28;
  }
  return Month == 4 || Month == 6 || Month == 9 || Month == 11 ? 30 : 31;
}

int NextMonth(int Month) { return Month % 12 + 1; }
int MonthBefore(int Month) { return Month == 1 ? 12 : Month - 1; }

struct Date {
  int Month;
  int Day;  // 0: the day before the month's first
};

// Walks Days days on from day 0 of Month, each month Length days long.
Date Walk(int Month, int Days, int Length) {
  Date At{Month, 0};
  for (int Step = 0; Step < Days; ++Step) {
    if (++At.Day == Length) {
      At = {NextMonth(At.Month), 0};
    }
  }
  return At;
}

// Statements: the three questions (each its prompt and its read), then the
// sentence.
void Expect(model::Console& Console) {
  // Asks until Accept holds for the answer; false when the program has ended.
  const auto Ask = [&](std::string_view Prompt, int Statement, std::int16_t& Answer, auto Accept) {
    do {
      if (!Console.Write(Prompt, Statement) || !Console.Read(std::span(&Answer, 1), Statement)) {
        return false;
      }
    } while (!Accept(Answer));
    return true;
  };

  std::int16_t Month = 0;
  std::int16_t Day = 0;
  std::int16_t Length = 0;
  if (!Ask(texts::MonthPrompt, 0, Month, [](int M) { return 1 <= M && M <= 12; })) {
    return;
  }
  const int L = LengthOf(Month);
  if (!Ask(texts::DayPrompt, 1, Day, [&](int D) { return 1 <= D && D <= L; }) ||
      !Ask(texts::LengthPrompt, 2, Length, [](int N) { return 0 <= N && N <= 32766; })) {
    return;
  }

  const int Sum = Day + Length;
  // The month moves with every day of the sum; the day only with those of
  // the sum's last year.
  Date End{Walk(Month, Sum, L).Month, Walk(Month, Sum % 365, L).Day};
  if (End.Day == 0) {
    End = {MonthBefore(End.Month), L};
  }
  std::string Sentence = "Your holiday begins on ";
  Sentence += MonthNames[static_cast<std::size_t>(Month - 1)];
  Sentence += ' ';
  model::AppendInteger(Sentence, Day);
  Sentence += ", and ends on ";
  Sentence += MonthNames[static_cast<std::size_t>(End.Month - 1)];
  Sentence += ' ';
  model::AppendInteger(Sentence, End.Day);
  Sentence += ".\n";
  Console.Write(Sentence, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Check(Data, Size, vacation::Run, Expect);
  return 0;
}
