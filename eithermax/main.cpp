// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "eithermax.hpp"

// Runs the dialogue between Open() and Close(), whose result becomes the exit status.
int main() {
  textdialogue::Open();
  eithermax::Run();
  return textdialogue::Close();
}
