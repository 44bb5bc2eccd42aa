// SPDX-License-Identifier: MIT
#include <textdialogue/console.hpp>

#include "clocktime.hpp"

// Opens the console before TellTime uses it; Close supplies the exit status.
int main() {
  console::Open();
  TellTime();
  return console::Close();
}
