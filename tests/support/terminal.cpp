// SPDX-License-Identifier: MIT
// A Linux program at a Linux terminal, native or under an emulator: the
// terminal echoes and edits what is typed itself.
#include "harness.hpp"
#include "start.hpp"

namespace harness {

const std::string InterruptEcho = "^C";

std::string ErasedEcho(const std::string& Typed) {
  std::string Shown;
  for (const char C : Typed) {
    Shown += C;
    Shown += "\b \b";
  }
  return Shown;
}

namespace start {

std::string PipedText(const std::string& Text) { return Text; }

void Show(std::string_view Bytes, std::string& /*Drawn*/, std::string& Shown) {
  for (const char C : Bytes) {
    if (C != '\r') {
      Shown.push_back(C);
    }
  }
}

bool TakesKeys(int /*Master*/) { return true; }

std::string Keys(const std::string& Typed) { return Typed; }

}  // namespace start
}  // namespace harness
