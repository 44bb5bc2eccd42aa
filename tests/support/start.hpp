// SPDX-License-Identifier: MIT
// How the harness starts a program and reads what it shows: one file for
// each way a program runs. A program built for this machine runs as it is
// (native.cpp), one built for another under the emulator (emulator.cpp),
// both at a Linux terminal (terminal.cpp); a Windows program runs under
// wine, at the console wine draws on the terminal (wine.cpp). The build
// links the files of its way.
#pragma once

#include <string>
#include <string_view>

namespace harness::start {

// In the child, its streams in place: becomes Program. Display: the X
// display a Windows program may use; none when empty.
[[noreturn]] void Exec(const std::string& Program, const std::string& Display);
// The number /proc/<pid>/syscall shows while the program is inside write(2).
long WriteCall();
// In the child, once the file size limit is set.
void FileSizeLimited();

// Whether a piped run that ended with Status, having written Out and Err,
// failed on the way to the program and never ran it: then it is started
// again.
bool NeverRan(int Status, const std::string& Out, const std::string& Err);
// What the program wrote to a pipe, with the tests' "\n" line ends.
std::string PipedText(const std::string& Text);
// Takes Bytes the terminal handed over: Drawn keeps them as they came if
// need be, Shown is what the screen shows, without CRs.
void Show(std::string_view Bytes, std::string& Drawn, std::string& Shown);
// Whether keys written to the terminal's master reach the program as typed.
bool TakesKeys(int Master);
// Keys as they are written to the terminal.
std::string Keys(const std::string& Typed);

}  // namespace harness::start
