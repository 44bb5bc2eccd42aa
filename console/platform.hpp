// SPDX-License-Identifier: MIT
// The system's side of the console: the few things the platform-free core
// asks of the operating system. Each system has one file that defines them
// (posix.cpp, windows.cpp, web.cpp); a test may link one of its own instead.
#pragma once

#include <cstddef>
#include <string_view>

namespace textdialogue::platform {

// How lines end in what is written.
#ifdef _WIN32
inline constexpr std::string_view LineEnd = "\r\n";
#else
inline constexpr std::string_view LineEnd = "\n";
#endif

enum class Stream { Input, Output, Error };

// Binds the standard streams (given as descriptors 0, 1, 2 or others) and
// arms Ctrl+C. Called again by tests to start over.
void Start(int InputFd, int OutputFd, int ErrorFd);

// Gives back to the process what Start took of it, as it was before (the
// signals' handling, Ctrl+C's handler); nothing once given back.
void GiveBack();

// Waits until input can be read or an interrupt comes, then reads what is
// there into Buffer. The core has written all pending output before it
// calls this, so a prompt is on the screen while the program waits.
struct ReadResult {
  enum { Data, End, Failed, Interrupted } Kind;
  // Data: bytes read. End: the bytes of the line that ended input as the
  // terminal showed them (a Ctrl+Z line and its Enter), else 0.
  std::size_t Count;
};
ReadResult Read(unsigned char* Buffer, std::size_t Size);

// Writes Data and returns how many of its bytes the system took: Length
// when all went out, fewer when the stream refused the rest or when, while
// the write waited, the count of interrupts reached GiveUpAt. An interrupt
// short of that only counts: the write goes on.
std::size_t Write(Stream To, const char* Data, std::size_t Length, unsigned GiveUpAt);

// How many times Ctrl+C (or Ctrl+Break) has come since Start. Each one
// counts, whatever the call it cut short returned.
unsigned InterruptCount();

bool IsTerminal(Stream Which);

// Asked only of a stream that is the terminal, and only when a decision
// needs them.
// What the terminal shows of what is typed: the characters (Typed), Enter's
// line end even when they are not shown (LineEnd), and Ctrl+C as ^C
// (Control, with Typed).
struct Echo {
  bool Typed = true;
  bool LineEnd = true;
  bool Control = true;
};
Echo EchoOf(Stream Which);

// Whether a read of input would find something at once, without waiting:
// at a terminal that hands over lines, a whole line typed already.
bool InputWaiting();

// Whether two streams lead to one device (one terminal, pipe or file), so
// that what blocks one blocks the other.
bool SameDevice(Stream One, Stream Other);

// Shows a run-time error report (one line, no line end) to the user. Where
// it is written, it is written as Write writes; false when not all of it
// went out.
bool ShowReport(std::string_view Report, unsigned GiveUpAt);

// Closes standard output; false when the system says written data was lost.
bool CloseOutput();

// What the system does after a normal end, before the program returns 0.
// UnreadInput bytes were read ahead but not used.
void EndNormally(std::size_t UnreadInput);

// Ends the process with Status.
[[noreturn]] void Leave(int Status);

}  // namespace textdialogue::platform
