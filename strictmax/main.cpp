// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "strictmax.hpp"

// Wraps the dialogue in Open() and Close(), which supplies the exit status.
int main() {
  textdialogue::Open();
  strictmax::Run();
  return textdialogue::Close();
}
