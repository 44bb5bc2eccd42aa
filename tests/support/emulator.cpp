// SPDX-License-Identifier: MIT
// A program built for another machine, started under its emulator (EMULATOR:
// its command words, quoted and separated by commas), as CTest starts the
// tests.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "harness.hpp"
#include "start.hpp"

namespace harness {
namespace {

constexpr std::array Emulator{EMULATOR};

}  // namespace

std::string ShellCommand(const std::string& Program) {
  std::string Command;
  for (const char* Word : Emulator) {
    Command += Word;
    Command += ' ';
  }
  return Command + Program;
}

namespace start {

void Exec(const std::string& Program, const std::string& /*Display*/) {
  // A host program (a shell, say) runs as it is; one the host cannot run
  // runs under the emulator.
  execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
  if (errno == ENOEXEC) {
    std::vector<std::string> Words(Emulator.begin(), Emulator.end());
    Words.push_back(Program);
    std::vector<char*> Arguments;
    Arguments.reserve(Words.size() + 1);
    for (std::string& Word : Words) {
      Arguments.push_back(Word.data());
    }
    Arguments.push_back(nullptr);
    execvp(Arguments[0], Arguments.data());
  }
  _exit(127);
}

// The kernel sees the emulator's own call, numbered as on the host
// (HOST_SYS_WRITE), not the target's.
long WriteCall() { return HOST_SYS_WRITE; }

void FileSizeLimited() {}

bool NeverRan(int /*Status*/, const std::string& /*Out*/, const std::string& /*Err*/) {
  return false;
}

}  // namespace start
}  // namespace harness
