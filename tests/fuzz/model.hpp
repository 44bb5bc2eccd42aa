// SPDX-License-Identifier: MIT
// A model of what typed input means to a dialogue, built from the number
// syntax and the line rules alone: where each answer's token lies, what it
// reads as, and where its line ends. The fuzz targets predict every byte a
// dialogue writes from it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace model {

// The value of a whole token (at most its first 32 characters), or nothing
// when it is no number: written with std::from_chars rather than digit by digit.
inline std::optional<std::int16_t> NumberOf(std::string_view Token) {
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

inline bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// What the dialogue should write and how it should end.
struct Expected {
  std::string Output;
  int Status = 0;
  std::size_t Used = 0;  // input taken, at a normal end
  int Statement = -1;    // the read statement that failed, counted per dialogue

  // Starts over, keeping the text's room.
  void Reset() {
    Output.clear();
    Status = 0;
    Used = 0;
    Statement = -1;
  }
};

// The typed text, answer by answer.
class Typing {
 public:
  explicit Typing(std::string_view Text) : Text(Text) {}

  // The next token's value; nothing when input ends before one (status 100)
  // or it is no number (106).
  std::optional<std::int16_t> Read() {
    while (At < Text.size() && IsBlank(Text[At])) {
      ++At;
    }
    if (At == Text.size()) {
      Status = 100;
      return std::nullopt;
    }
    const std::size_t Start = At;
    while (At < Text.size() && !IsBlank(Text[At])) {
      ++At;
    }
    const auto Value = NumberOf(Text.substr(Start, std::min<std::size_t>(At - Start, 32)));
    if (!Value) {
      Status = 106;
    }
    return Value;
  }

  // Past the end of the line the last token stood on.
  void SkipLine() {
    const std::size_t LineEnd = Text.find('\n', At);
    At = LineEnd == std::string_view::npos ? Text.size() : LineEnd + 1;
  }

  [[nodiscard]] std::size_t Used() const { return At; }
  [[nodiscard]] int Failure() const { return Status; }

 private:
  std::string_view Text;
  std::size_t At = 0;
  int Status = 0;
};

// One read statement: each number, then the rest of the line. False when
// it ends the dialogue, as Want then tells.
inline bool ReadStatement(Typing& Input, Expected& Want, int Statement,
                          std::span<std::int16_t> Values) {
  for (std::int16_t& Value : Values) {
    const auto Got = Input.Read();
    if (!Got) {
      Want.Status = Input.Failure();
      Want.Statement = Statement;
      return false;
    }
    Value = *Got;
  }
  Input.SkipLine();
  Want.Used = Input.Used();
  return true;
}

inline void AppendInteger(std::string& To, int Value) {
  char Digits[8];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Value);
  To.append(Digits, Result.ptr);
}

}  // namespace model
