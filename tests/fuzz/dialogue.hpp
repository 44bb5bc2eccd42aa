// SPDX-License-Identifier: MIT
// Runs a dialogue in memory and requires that it wrote exactly what the
// model expects and ended the same way.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memory_platform.hpp"
#include "model.hpp"

namespace fuzz {

inline void Require(bool Condition) {
  if (!Condition) {
    std::abort();
  }
}

inline std::string_view TextOf(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

inline bool IsHex4(std::string_view Text) {
  return Text.size() == 4 && Text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// The place in "Runtime error N at SSSS:OOOO." must name the read statement
// that failed: the same one on every run, and no other statement's.
inline void RequirePlace(std::string_view Place, int Statement) {
  static std::array<std::string, 4> Seen;
  Require(Statement >= 0 && static_cast<std::size_t>(Statement) < Seen.size());
  std::string& Mine = Seen[static_cast<std::size_t>(Statement)];
  if (Mine.empty()) {
    for (const std::string& Other : Seen) {
      Require(Other != Place);
    }
    Mine = Place;
  }
  Require(Mine == Place);
}

// Takes Prefix off the front of Text when it is there.
inline bool Take(std::string_view& Text, std::string_view Prefix) {
  if (!Text.starts_with(Prefix)) {
    return false;
  }
  Text.remove_prefix(Prefix.size());
  return true;
}

inline void RequireSame(const memory::Outcome& Got, const model::Expected& Want) {
  Require(Got.Status == Want.Status);
  Require(Got.Output == Want.Output);
  if (Want.Status == 0) {
    Require(Got.Error.empty() && Got.Used == Want.Used);
    return;
  }
  char Number[8];
  const auto Written = std::to_chars(Number, Number + sizeof Number, Want.Status);
  std::string_view Error = Got.Error;
  Require(Take(Error, "Runtime error ") && Take(Error, {Number, Written.ptr}) &&
          Take(Error, " at ") && Error.size() == 10 && IsHex4(Error.substr(0, 4)) &&
          Error[4] == ':' && IsHex4(Error.substr(5, 4)) && Error[9] == '.');
  RequirePlace(Error.substr(0, 9), Want.Statement);
}

}  // namespace fuzz
