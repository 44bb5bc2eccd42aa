// SPDX-License-Identifier: MIT
// A dialogue of one's own on the installed console library.
#include "party.hpp"

#include <textdialogue/console.hpp>

using namespace textdialogue;

void AskPrices() {
  Integer16 Guests = 0;
  while (Guests < 1 || Guests > 100) {
    WriteText("How many guests? ");
    CheckIo();
    Guests = ReadInteger();
    SkipRestOfLine();
    CheckIo();
  }
  Integer16 Price = -1;
  while (Price < 0 || Price > 300) {
    WriteText("Price per guest? ");
    CheckIo();
    Price = ReadInteger();
    SkipRestOfLine();
    CheckIo();
  }
  WriteText("Total: ");
  WriteInteger(static_cast<Integer16>(Guests * Price));
  WriteLineEnd();
  CheckIo();
}
