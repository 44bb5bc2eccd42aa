// SPDX-License-Identifier: MIT
// The console text interface shared by every program: buffered writes,
// integer reads, a sticky I/O status and the run-time error end.
#pragma once

#include <cstdint>
#include <string_view>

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

// Binds the console to its descriptors and resets all state. Called once at
// start; tests call it again to run a dialogue over other descriptors.
void Open(int InputFd = 0, int OutputFd = 1, int ErrorFd = 2);

// Writes what is pending, ends the program with a report if anything went
// wrong, and otherwise returns the exit status 0.
int Close(Place Where = Place::Here());

void WriteText(std::string_view Text);
void WriteChar(char C);
void WriteInteger(Integer16 N);
void WriteLineEnd();

Integer16 ReadInteger();
void SkipRestOfLine();

// 0, or the number of the run-time error that is pending.
int IoStatus();

// Ends the program with a run-time error report when IoStatus() is set.
void CheckIo(Place Where = Place::Here());

// Where the program ends. The default writes nothing and leaves the process
// with the status; a replacement must not return either.
using EndHandler = void (*)(int Status);
void SetEndHandler(EndHandler Handler);

}  // namespace textdialogue
