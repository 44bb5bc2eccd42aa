// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "strictmax.hpp"

// Keeps the console open around the dialogue and returns Close's status.
int main() {
  console::Open();
  strictmax::Run();
  return console::Close();
}
