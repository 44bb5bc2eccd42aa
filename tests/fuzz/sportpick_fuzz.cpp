// SPDX-License-Identifier: MIT
// The whole sportpick dialogue on arbitrary input, against a model of it:
// the first range in table order that holds the temperature answers, with
// no line end; below the lowest range nothing does.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "dialogue.hpp"
#include "model.hpp"
#include "sportpick.hpp"

namespace {

struct Row {
  int From;
  int To;
  std::string_view Answer;
};

constexpr std::array<Row, 6> Ranges{{
    {-32727, -258, "It's amauzing to have this temperature!!"},
    {-257, -12, "chess"},
    {-13, 0, "skilling"},
    {1, 21, "golf"},
    {22, 30, "tennis"},
    {31, 32767, "swimming"},
}};

const model::Expected& Expect(std::string_view Typed) {
  static model::Expected Want;
  Want.Reset();
  model::Typing Input(Typed);
  Want.Output += "Input the degree celsius: ";
  std::int16_t Temperature = 0;
  if (!model::ReadStatement(Input, Want, 0, std::span(&Temperature, 1))) {
    return Want;
  }
  for (const Row& Range : Ranges) {
    if (Range.From <= Temperature && Temperature <= Range.To) {
      Want.Output += Range.Answer;
      break;
    }
  }
  return Want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Typed = fuzz::TextOf(Data, Size);
  memory::Feed(Typed);
  fuzz::RequireSame(memory::Run(sportpick::Run), Expect(Typed));
  return 0;
}
