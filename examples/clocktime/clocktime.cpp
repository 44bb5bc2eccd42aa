// SPDX-License-Identifier: MIT
#include "clocktime.hpp"

#include <optional>
#include <textdialogue/console.hpp>

using namespace textdialogue;

// Asks again until the answer lies in 0 to 1439, then writes it as hours and minutes.
void TellTime() {
  Integer16 Minutes = -1;
  while (Minutes < 0 || Minutes >= 24 * 60) {
    WriteText("Minutes since midnight? ");
    CheckIo();
    const std::optional<Integer16> Answer = TryReadInteger();
    SkipRestOfLine();
    CheckIo();
    if (!Answer) {
      WriteText("That is not a number.");
      WriteLineEnd();
      CheckIo();
    }
    // A missing number becomes -1, which keeps the loop asking.
    Minutes = Answer.value_or(-1);
  }
  WriteText("It is ");
  WriteInteger(Minutes / 60);
  WriteChar(':');
  // Minutes take two digits: 605 gives 10:05.
  if (Minutes % 60 < 10) {
    WriteChar('0');
  }
  WriteInteger(Minutes % 60);
  WriteChar('.');
  WriteLineEnd();
  CheckIo();
}
