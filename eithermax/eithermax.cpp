// SPDX-License-Identifier: MIT
// Asks for two numbers and writes the larger, by one two-way comparison.
#include "eithermax.hpp"

#include <string_view>

#include "console.hpp"

namespace eithermax {
namespace {

using namespace textdialogue;

constexpr std::string_view Prompt = "Input two numbers: ";

}  // namespace

void Run() {
  WriteText(Prompt);
  CheckIo();
  const Integer16 FirstNumber = ReadInteger();
  const Integer16 SecondNumber = ReadInteger();
  SkipRestOfLine();
  CheckIo();

  if (FirstNumber > SecondNumber) {
    WriteInteger(FirstNumber);
  } else {
    WriteInteger(SecondNumber);
  }
  WriteLineEnd();
  CheckIo();
}

}  // namespace eithermax
