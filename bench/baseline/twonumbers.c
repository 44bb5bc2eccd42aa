/* SPDX-License-Identifier: MIT */
/* strictmax and eithermax answer alike: one baseline serves both. */
#include "minimal.h"

int main(void) {
  say("Input two numbers: ");
  int a = read_number();
  int b = read_number();
  skip_line();
  say_number(a > b ? a : b);
  say("\n");
  flush();
  return 0;
}
