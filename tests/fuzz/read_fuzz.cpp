// SPDX-License-Identifier: MIT
// ReadInteger and SkipRestOfLine on arbitrary bytes, against a reference of
// the number syntax built another way: whole tokens cut out first, then
// std::from_chars.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console.hpp"
#include "dialogue.hpp"

namespace {

std::optional<std::int16_t> Reference(std::string_view Token) {
  bool Negative = false;
  if (!Token.empty() && (Token[0] == '+' || Token[0] == '-')) {
    Negative = Token[0] == '-';
    Token.remove_prefix(1);
  }
  int Base = 10;
  std::uint64_t Limit = std::uint64_t{1} << 31U;  // decimal stays below it
  if (!Token.empty() && Token[0] == '$') {
    Base = 16;
    Limit = std::uint64_t{1} << 32U;
    Token.remove_prefix(1);
  }
  std::uint64_t Magnitude = 0;
  const auto [End, Error] =
      std::from_chars(Token.data(), Token.data() + Token.size(), Magnitude, Base);
  if (Token.empty() || Error != std::errc{} || End != Token.data() + Token.size() ||
      Magnitude >= Limit) {
    return std::nullopt;
  }
  const std::uint64_t Bits = Negative ? 0 - Magnitude : Magnitude;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(Bits & 0xFFFFU));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The first byte chooses after which reads the rest of the line is skipped.
  if (Size == 0) {
    return 0;
  }
  const unsigned SkipPattern = Data[0];
  const std::string_view Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  static const int Discard = open("/dev/null", O_WRONLY);
  const int InputFd = fuzz::OpenOn(Data + 1, Size - 1, Discard);

  std::size_t At = 0;
  for (unsigned Read = 0;; ++Read) {
    while (At < Text.size() && static_cast<unsigned char>(Text[At]) <= ' ') {
      ++At;
    }
    const std::int16_t Got = console::ReadInteger();
    const int Status = console::IoStatus();
    fuzz::Require(Status == 0 || Status == 100 || Status == 106);
    if (At == Text.size()) {
      fuzz::Require(Status == 100 && Got == 0);
      break;
    }
    const std::size_t Start = At;
    while (At < Text.size() && static_cast<unsigned char>(Text[At]) > ' ') {
      ++At;
    }
    const auto Expected = Reference(Text.substr(Start, std::min<std::size_t>(At - Start, 32)));
    if (!Expected) {
      fuzz::Require(Status == 106 && Got == 0);
      break;
    }
    fuzz::Require(Status == 0 && Got == *Expected);
    if ((SkipPattern >> (Read % 8) & 1U) != 0) {
      console::SkipRestOfLine();
      fuzz::Require(console::IoStatus() == 0);
      const std::size_t LineEnd = Text.find('\n', At);
      At = LineEnd == std::string_view::npos ? Text.size() : LineEnd + 1;
    }
  }
  close(InputFd);
  return 0;
}
