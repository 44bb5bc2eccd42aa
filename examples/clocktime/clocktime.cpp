// SPDX-License-Identifier: MIT
#include "clocktime.hpp"

#include <textdialogue/console.hpp>

using namespace textdialogue;

void TellTime() {
  Integer16 Minutes = -1;
  while (Minutes < 0 || Minutes >= 24 * 60) {
    WriteText("Minutes since midnight? ");
    CheckIo();
    Minutes = ReadInteger();
    SkipRestOfLine();
    CheckIo();
  }
  const int Hours = Minutes / 60;
  const int Rest = Minutes % 60;
  WriteText("It is ");
  WriteInteger(static_cast<Integer16>(Hours));
  WriteChar(':');
  if (Rest < 10) {
    WriteChar('0');
  }
  WriteInteger(static_cast<Integer16>(Rest));
  WriteChar('.');
  WriteLineEnd();
  CheckIo();
}
