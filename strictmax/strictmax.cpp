// SPDX-License-Identifier: MIT
// Asks for two numbers and writes the greater, by two separate strict
// comparisons.
#include "strictmax.hpp"

#include <string_view>

#include "console.hpp"

namespace strictmax {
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
    WriteLineEnd();
    CheckIo();
  }
  if (FirstNumber < SecondNumber) {
    WriteInteger(SecondNumber);
    WriteLineEnd();
    CheckIo();
  }
  // Both tests are strict; equal numbers still get their answer, once, so
  // the question is never left without one.
  if (FirstNumber == SecondNumber) {
    WriteInteger(FirstNumber);
    WriteLineEnd();
    CheckIo();
  }
}

}  // namespace strictmax
