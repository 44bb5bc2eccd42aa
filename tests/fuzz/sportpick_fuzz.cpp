// SPDX-License-Identifier: MIT
// The whole sportpick dialogue on arbitrary input: the prompt, then at most
// one answer from the table, with no line end.
#include <array>
#include <string_view>

#include "dialogue.hpp"
#include "sportpick.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  constexpr std::array<std::string_view, 7> Answers{
      "",        "It's amauzing to have this temperature!!", "chess", "skilling", "golf", "tennis",
      "swimming"};
  const auto [Out, Status] = fuzz::RunDialogue(sportpick::Run, Data, Size);
  fuzz::Require(Status == 0 || Status == 100 || Status == 106);

  std::string_view Text = Out;
  fuzz::Require(fuzz::Take(Text, "Input the degree celsius: "));
  if (Status != 0) {
    fuzz::Require(Text.empty());
    return 0;
  }
  bool Known = false;
  for (const auto Answer : Answers) {
    Known = Known || Text == Answer;
  }
  fuzz::Require(Known);
  return 0;
}
