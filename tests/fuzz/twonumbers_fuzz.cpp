// SPDX-License-Identifier: MIT
// A two-number dialogue on arbitrary input and system faults, against a
// model of it: both numbers from one line or two, the rest of the second's
// line ignored, and the greater written once on a line of its own, equal
// numbers too. Built once per program, with its dialogue as DIALOGUE.
#include <array>
#include <cstdint>
#include <string>

#include "dialogue.hpp"
#include "model.hpp"
#include "texts.hpp"
#include DIALOGUE_HEADER

namespace {

// Statements: the prompt, the numbers' read, then the answer, counted as
// one of three branches (first greater, second greater, equal), which a
// program may write by one statement or by several.
constexpr int FirstBranch = 2;

void Expect(model::Console& Console) {
  std::array<std::int16_t, 2> Numbers{};
  if (!Console.Write(texts::TwoNumbersPrompt, 0) || !Console.Read(Numbers, 1)) {
    return;
  }
  const auto [First, Second] = Numbers;
  const int Branch = First > Second ? 0 : First < Second ? 1 : 2;
  std::string Answer;
  model::AppendInteger(Answer, First < Second ? Second : First);
  Answer += '\n';
  Console.Write(Answer, FirstBranch + Branch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Check(Data, Size, DIALOGUE, Expect, FirstBranch);
  return 0;
}
