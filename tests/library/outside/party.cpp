// SPDX-License-Identifier: MIT
// A dialogue of one's own on the installed console library.
#include "party.hpp"

#include <string_view>
#include <textdialogue/console.hpp>

using namespace textdialogue;

namespace {

// Asks until the answer lies in Lowest to Highest.
Integer16 Ask(std::string_view Prompt, Integer16 Lowest, Integer16 Highest) {
  Integer16 Answer = 0;
  do {
    WriteText(Prompt);
    CheckIo();
    Answer = ReadInteger();
    SkipRestOfLine();
    CheckIo();
  } while (Answer < Lowest || Answer > Highest);
  return Answer;
}

}  // namespace

void AskPrices() {
  const Integer16 Guests = Ask("How many guests? ", 1, 100);
  const Integer16 Price = Ask("Price per guest? ", 0, 300);
  WriteText("Total: ");
  WriteInteger(Guests * Price);
  WriteLineEnd();
  CheckIo();
}
