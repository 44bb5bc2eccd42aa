// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "sportpick.hpp"

// Opens the console, holds the dialogue and exits with Close()'s result.
int main() {
  textdialogue::Open();
  sportpick::Run();
  return textdialogue::Close();
}
