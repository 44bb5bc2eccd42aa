// SPDX-License-Identifier: MIT
// A two-number dialogue on arbitrary input, against a model of it: both
// numbers from one line or two, the rest of the second's line ignored, and
// the greater written once on a line of its own, equal numbers too. Built
// once per program, with its dialogue as DIALOGUE.
#include <array>
#include <cstdint>
#include <string_view>

#include "dialogue.hpp"
#include "model.hpp"
#include DIALOGUE_HEADER

namespace {

const model::Expected& Expect(std::string_view Typed) {
  static model::Expected Want;
  Want.Reset();
  model::Typing Input(Typed);
  Want.Output += "Input two numbers: ";
  std::array<std::int16_t, 2> Numbers{};
  if (!model::ReadStatement(Input, Want, 0, Numbers)) {
    return Want;
  }
  model::AppendInteger(Want.Output, Numbers[0] < Numbers[1] ? Numbers[1] : Numbers[0]);
  Want.Output += '\n';
  return Want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Typed = fuzz::TextOf(Data, Size);
  memory::Feed(Typed);
  fuzz::RequireSame(memory::Run(DIALOGUE), Expect(Typed));
  return 0;
}
