// SPDX-License-Identifier: MIT
// A program built for this machine: started as it is.
#include <sys/syscall.h>
#include <unistd.h>

#include "harness.hpp"
#include "start.hpp"

namespace harness {

std::string ShellCommand(const std::string& Program) { return Program; }

namespace start {

void Exec(const std::string& Program, const std::string& /*Display*/) {
  execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

long WriteCall() { return SYS_write; }

void FileSizeLimited() {}

bool NeverRan(int /*Status*/, const std::string& /*Out*/, const std::string& /*Err*/) {
  return false;
}

}  // namespace start
}  // namespace harness
