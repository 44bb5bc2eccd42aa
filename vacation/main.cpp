// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "vacation.hpp"

// Opens the dialogue, runs it, and exits with Close's status.
int main() {
  textdialogue::Open();
  vacation::Run();
  return textdialogue::Close();
}
