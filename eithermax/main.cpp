// SPDX-License-Identifier: MIT
#include "console.hpp"
#include "eithermax.hpp"

// Runs the dialogue on an opened console and exits with Close's result.
int main() {
  console::Open();
  eithermax::Run();
  return console::Close();
}
