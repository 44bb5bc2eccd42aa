/* SPDX-License-Identifier: MIT */
#include "minimal.h"

/* The ranges are tried in order, so -13 and -12 print chess, not skilling; from -32768 to -32728
   no answer is printed. */
int main(void) {
  say("Input the degree celsius: ");
  int t = read_number();
  skip_line();
  if (t >= -32727 && t <= -258) say("It's amauzing to have this temperature!!");
  else if (t >= -257 && t <= -12) say("chess");
  else if (t >= -13 && t <= 0) say("skilling");
  else if (t >= 1 && t <= 21) say("golf");
  else if (t >= 22 && t <= 30) say("tennis");
  else if (t >= 31) say("swimming");
  flush();
  return 0;
}
