// SPDX-License-Identifier: MIT
// The decisions of the Windows console that depend on what only a real
// console, a desktop or a person can produce, given here as plain functions
// so that tests can give them their inputs directly.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace textdialogue::windows {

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
