// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "sportpick.hpp"

// Brackets the dialogue with Open and Close, whose result is returned.
int main() {
  console::Open();
  sportpick::Run();
  return console::Close();
}
