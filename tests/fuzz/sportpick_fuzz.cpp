// SPDX-License-Identifier: MIT
// The whole sportpick dialogue on arbitrary input and system faults,
// against a model of it: the answer read off a ladder of lower bounds, from
// the warmest down, where the first match in table order decides the values
// two ranges share; below the lowest bound nothing is answered.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "dialogue.hpp"
#include "model.hpp"
#include "sportpick.hpp"
#include "texts.hpp"

namespace {

struct Step {
  int AtLeast;
  std::string_view Answer;
};

// -13 and -12 belong to chess, which comes first: skilling starts at -11.
constexpr std::array<Step, 6> Ladder{{
    {31, "swimming"},
    {22, "tennis"},
    {1, "golf"},
    {-11, "skilling"},
    {-257, "chess"},
    {-32727, "It's amauzing to have this temperature!!"},
}};

// Statements: the prompt, the answer's read, the answer.
void Expect(model::Console& Console) {
  std::int16_t Temperature = 0;
  if (!Console.Write(texts::TemperaturePrompt, 0) || !Console.Read(std::span(&Temperature, 1), 1)) {
    return;
  }
  for (const Step& Rung : Ladder) {
    if (Temperature >= Rung.AtLeast) {
      Console.Write(Rung.Answer, 2);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Check(Data, Size, sportpick::Run, Expect);
  return 0;
}
