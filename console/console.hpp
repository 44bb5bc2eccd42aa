// SPDX-License-Identifier: MIT
// The console text interface shared by every program: buffered writes,
// integer reads, a sticky I/O status and the run-time error end.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace textdialogue {

using Integer16 = std::int16_t;

// Runtime error numbers; each is also the exit status it ends with.
inline constexpr int EndOfInput = 100;  // no token before input ended, or a failed read
inline constexpr int WriteFailed = 101;
inline constexpr int BadNumber = 106;
inline constexpr int Interrupted = 255;  // Ctrl+C

// The statement a check stands in; its file and line become the place that a
// run-time error report names.
struct Place {
  const char* File;
  unsigned Line;

  static constexpr Place Here(const char* File = __builtin_FILE(),
                              unsigned Line = __builtin_LINE()) {
    return {File, Line};
  }
};

// Binds the console to its descriptors and resets all state. Called at
// start; called again (by tests) it first writes what is pending, then
// starts over on the descriptors given.
void Open(int InputFd = 0, int OutputFd = 1, int ErrorFd = 2);

// Writes what is pending, ends the program with a report if anything went
// wrong, and otherwise returns the exit status 0. Called again, it does
// nothing and returns 0.
int Close(Place Where = Place::Here());

void WriteText(std::string_view Text);
void WriteChar(char C);
void WriteInteger(Integer16 N);
void WriteLineEnd();

namespace detail {

void WriteSigned(std::int64_t N);
void WriteUnsigned(std::uint64_t N);

template <typename T>
concept CharacterOrTruth = std::same_as<T, bool> || std::same_as<T, char> ||
    std::same_as<T, signed char> || std::same_as<T, unsigned char> || std::same_as<T, wchar_t> ||
    std::same_as<T, char8_t> || std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// An integer type of at most 64 bits that holds numbers, not characters.
template <typename T>
concept WholeNumber = std::integral<T> && !CharacterOrTruth<std::remove_cv_t<T>> &&
                      sizeof(T) <= sizeof(std::uint64_t);

}  // namespace detail

// Every other integer type is written whole, never cut to 16 bits.
template <detail::WholeNumber T>
void WriteInteger(T N) {
  if constexpr (std::is_signed_v<T>) {
    detail::WriteSigned(N);
  } else {
    detail::WriteUnsigned(N);
  }
}

// A bool or a character is no number: writing one is refused when it is
// compiled, instead of being converted.
template <std::integral T>
requires(!detail::WholeNumber<T>) void WriteInteger(T N) = delete;

Integer16 ReadInteger();

// For a dialogue that asks again: as ReadInteger, but a token that is not a
// number is taken from the input and gives no value, with IoStatus() left
// at 0.
std::optional<Integer16> TryReadInteger();

void SkipRestOfLine();

// 0, or the number of the run-time error that is pending.
int IoStatus();

// Ends the program with a run-time error report when IoStatus() is set.
void CheckIo(Place Where = Place::Here());

// Where the program ends. The default writes nothing and leaves the process
// with the status; nullptr chooses it again. A replacement that returns
// gets the default end after it. While it runs, and after it threw until
// the next Open, the console's calls do nothing.
using EndHandler = void (*)(int Status);
void SetEndHandler(EndHandler Handler);

}  // namespace textdialogue
