// SPDX-License-Identifier: MIT
// The whole vacation dialogue on arbitrary input: it ends only as the
// dialogue allows, and writes only its prompts and one well-formed result.
#include <array>
#include <string_view>

#include "dialogue.hpp"
#include "vacation.hpp"

namespace {

constexpr std::array<std::string_view, 12> MonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

bool TakeDate(std::string_view& Text) {
  for (const auto Month : MonthNames) {
    if (fuzz::Take(Text, Month)) {
      return fuzz::Take(Text, " ") && fuzz::TakeInteger(Text, 1, 31);
    }
  }
  return false;
}

// How often Prompt repeats at the front of Text; the repeats are taken.
int TakeAll(std::string_view& Text, std::string_view Prompt) {
  int Count = 0;
  while (fuzz::Take(Text, Prompt)) {
    ++Count;
  }
  return Count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto [Out, Status] = fuzz::RunDialogue(vacation::Run, Data, Size);
  fuzz::Require(Status == 0 || Status == 100 || Status == 106);

  std::string_view Text = Out;
  const int Months = TakeAll(Text, "In which month does the holiday begin?");
  const int Days = TakeAll(Text, "On which day?");
  const int Lengths = TakeAll(Text, "How long (in number of days) is the holiday?");
  fuzz::Require(Months > 0 && (Days > 0 || Lengths == 0));
  if (Status != 0) {
    fuzz::Require(Text.empty());
    return 0;
  }
  fuzz::Require(Lengths > 0 && fuzz::Take(Text, "Your holiday begins on ") && TakeDate(Text) &&
                fuzz::Take(Text, ", and ends on ") && TakeDate(Text) && fuzz::Take(Text, ".\n") &&
                Text.empty());
  return 0;
}
