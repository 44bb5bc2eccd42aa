// SPDX-License-Identifier: MIT
// Runs one program's dialogue in-process on fuzzed input through the
// console's own streams, and gives back what it wrote and how it ended.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.hpp"

namespace fuzz {

inline int WriteToMemory(const std::uint8_t* Data, std::size_t Size) {
  const int Fd = memfd_create("fuzz", 0);
  if (Fd < 0 || write(Fd, Data, Size) != static_cast<ssize_t>(Size)) {
    std::abort();
  }
  lseek(Fd, 0, SEEK_SET);
  return Fd;
}

inline std::jmp_buf Ended;

// Opens the console over Data and returns the input descriptor, which the
// caller closes when done.
inline int OpenOn(const std::uint8_t* Data, std::size_t Size, int OutputFd) {
  static const int Discard = open("/dev/null", O_WRONLY);
  const int InputFd = WriteToMemory(Data, Size);
  console::Open(InputFd, OutputFd, Discard);
  return InputFd;
}

struct Outcome {
  std::string Out;
  int Status;
};

// The dialogue's locals are trivial, so leaving it by longjmp from the
// console's end is the same as the process ending there.
inline Outcome RunDialogue(void (*Dialogue)(), const std::uint8_t* Data, std::size_t Size) {
  const int OutputFd = memfd_create("fuzz-out", 0);
  const int GivenFd = dup(OutputFd);  // the console closes it on a normal end
  const int InputFd = OpenOn(Data, Size, GivenFd);
  console::SetEndHandler([](int Status) { std::longjmp(Ended, Status); });
  int Status = setjmp(Ended);
  if (Status == 0) {
    Dialogue();
    Status = console::Close();
  } else {
    close(GivenFd);
  }
  Outcome Result{std::string(static_cast<std::size_t>(lseek(OutputFd, 0, SEEK_END)), '\0'), Status};
  if (pread(OutputFd, Result.Out.data(), Result.Out.size(), 0) < 0) {
    std::abort();
  }
  close(OutputFd);
  close(InputFd);
  return Result;
}

// Takes Prefix off the front of Text when it is there.
inline bool Take(std::string_view& Text, std::string_view Prefix) {
  if (!Text.starts_with(Prefix)) {
    return false;
  }
  Text.remove_prefix(Prefix.size());
  return true;
}

// Takes a decimal integer in [Low, High] as WriteInteger writes it.
inline bool TakeInteger(std::string_view& Text, int Low, int High) {
  std::size_t Length = Text.starts_with('-') ? 1 : 0;
  const std::size_t Digits = Length;
  while (Length < Text.size() && Text[Length] >= '0' && Text[Length] <= '9') {
    ++Length;
  }
  if (Length == Digits || Length - Digits > 5 || (Text[Digits] == '0' && Length - Digits > 1)) {
    return false;
  }
  const int Value = std::atoi(std::string(Text.substr(0, Length)).c_str());
  if (Value < Low || Value > High || (Value == 0 && Digits == 1)) {
    return false;
  }
  Text.remove_prefix(Length);
  return true;
}

inline void Require(bool Condition) {
  if (!Condition) {
    std::abort();
  }
}

}  // namespace fuzz
