// SPDX-License-Identifier: MIT
// A two-number dialogue on arbitrary input: the prompt, then one number on
// a line of its own. Built once per program, with its dialogue as DIALOGUE.
#include <string_view>

#include "dialogue.hpp"
#include DIALOGUE_HEADER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto [Out, Status] = fuzz::RunDialogue(DIALOGUE, Data, Size);
  fuzz::Require(Status == 0 || Status == 100 || Status == 106);

  std::string_view Text = Out;
  fuzz::Require(fuzz::Take(Text, "Input two numbers: "));
  if (Status != 0) {
    fuzz::Require(Text.empty());
    return 0;
  }
  fuzz::Require(fuzz::TakeInteger(Text, -32768, 32767) && fuzz::Take(Text, "\n") && Text.empty());
  return 0;
}
