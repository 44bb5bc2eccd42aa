// SPDX-License-Identifier: MIT
// ReadInteger and SkipRestOfLine on arbitrary bytes, against the reference
// of the number syntax in model.hpp: whole tokens cut out first, then
// std::from_chars. The input comes in reads of a chosen size, so tokens and
// lines also break across refills.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console.hpp"
#include "dialogue.hpp"
#include "memory_platform.hpp"
#include "model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The first byte chooses after which reads the rest of the line is
  // skipped, the second how many bytes a read gives (0: all there are).
  const unsigned SkipPattern = Size > 0 ? Data[0] : 0;
  const std::size_t Chunk = Size > 1 && Data[1] != 0 ? Data[1] : Size;
  const std::size_t Control = std::min<std::size_t>(Size, 2);
  const std::string_view Text = fuzz::TextOf(Data + Control, Size - Control);
  memory::Feed(Text, Chunk);
  textdialogue::Open();

  std::size_t At = 0;
  for (unsigned Read = 0;; ++Read) {
    while (At < Text.size() && model::IsBlank(Text[At])) {
      ++At;
    }
    const std::int16_t Got = textdialogue::ReadInteger();
    const int Status = textdialogue::IoStatus();
    fuzz::Require(Status == 0 || Status == 100 || Status == 106);
    if (At == Text.size()) {
      fuzz::Require(Status == 100 && Got == 0);
      break;
    }
    const std::size_t Start = At;
    while (At < Text.size() && !model::IsBlank(Text[At])) {
      ++At;
    }
    const auto Expected =
        model::NumberOf(Text.substr(Start, std::min<std::size_t>(At - Start, 32)));
    if (!Expected) {
      fuzz::Require(Status == 106 && Got == 0);
      break;
    }
    fuzz::Require(Status == 0 && Got == *Expected);
    if ((SkipPattern >> (Read % 8) & 1U) != 0) {
      textdialogue::SkipRestOfLine();
      fuzz::Require(textdialogue::IoStatus() == 0);
      const std::size_t LineEnd = Text.find('\n', At);
      At = LineEnd == std::string_view::npos ? Text.size() : LineEnd + 1;
    }
  }
  return 0;
}
