// SPDX-License-Identifier: MIT
#include <textdialogue/console.hpp>

#include "clocktime.hpp"

// Opens the console before TellTime() uses it; Close() gives the exit status.
int main() {
  textdialogue::Open();
  TellTime();
  return textdialogue::Close();
}
