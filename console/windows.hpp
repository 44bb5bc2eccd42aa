// SPDX-License-Identifier: MIT
// The decisions of the Windows console that depend on what only a real
// console, a desktop or a person can produce, given here as plain functions
// so that tests can give them their inputs directly.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "platform.hpp"

namespace textdialogue::windows {

// One ReadFile on the input handle, as it came back.
struct ReadCall {
  BOOL Done;
  DWORD Got;    // bytes, in the buffer
  DWORD Error;  // GetLastError() after the call
  bool FromConsole;
  bool AtLineStart;  // the screen, before what this call read
  bool Interrupted;  // a Ctrl+C or Ctrl+Break has come
};

// What Read makes of it: the result for the core, or Again (wait for the
// control handler, then read on). The line end of an empty console read
// (the console's own Ctrl+Z line) is put into Buffer, which has room for it.
struct ReadStep {
  platform::ReadResult Result;
  bool Again;
  bool AtLineStart;  // the screen, after this call
};
ReadStep DecideRead(const ReadCall& Call, unsigned char* Buffer);

// Whether two standard handles lead to one device: a process has one
// console, which every console handle leads to, whatever its value.
bool SameDevice(HANDLE First, bool FirstIsConsole, HANDLE Second, bool SecondIsConsole);

// The console's title once it is kept on view after a normal end, in Title
// (Size bytes, NUL-ended): the program's name (ProgramPath's last part,
// without ".exe"), then that it has ended and how to leave. Its length.
std::size_t KeptTitle(std::string_view ProgramPath, char* Title, std::size_t Size);

// A console line that ends input: Ctrl+Z alone, at the start of a line, as
// the console's line input hands it over.
bool EndsInput(std::string_view Line, bool AtLineStart);

// The report as the box takes it, in Line (Size bytes): cut to leave room
// for a line end after it, and ended by a NUL. Its length, without the NUL.
std::size_t PutReport(std::string_view Report, char* Line, std::size_t Size);

// Whether the console stays on view after a normal end: only when the
// program has the console to itself (ConsoleProcesses == 1) because a
// Windows process opened it for it (explorer.exe, a shortcut, "start"), and
// the output went there. A shell shares its console; wine started from a
// Unix shell gives no Windows parent.
bool KeptOnView(bool OutputIsConsole, DWORD ConsoleProcesses, bool WindowsParent);

// The console control handler the system calls on a thread of its own.
BOOL WINAPI OnControl(DWORD Event);

}  // namespace textdialogue::windows
