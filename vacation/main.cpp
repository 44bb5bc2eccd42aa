// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "vacation.hpp"

// Runs the holiday dialogue between Open and Close, whose result becomes the exit status.
int main() {
  console::Open();
  vacation::Run();
  return console::Close();
}
