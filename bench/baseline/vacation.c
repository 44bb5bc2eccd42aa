/* SPDX-License-Identifier: MIT */
#include "minimal.h"

static const char *names[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int main(void) {
  int month, day, length;
  do {
    say("In which month does the holiday begin?");
    month = read_number();
    skip_line();
  } while (month < 1 || month > 12);
  int l = lengths[month - 1];
  do {
    say("On which day?");
    day = read_number();
    skip_line();
  } while (day < 1 || day > l);
  do {
    say("How long (in number of days) is the holiday?");
    length = read_number();
    skip_line();
  } while (length < 0 || length > 32766);
  /* Months are stepped through as if they all had the starting month's length: January 30 plus 5
     gives s = 35, end_day 4 and count 2, so February 4. */
  int s = day + length, end_day = s % 365 % l, count = month + s / l % 12;
  /* January 30 plus 1 makes s = 31, end_day 0 and count 2, turned back here into January 31. */
  if (end_day == 0) {
    end_day = l;
    count--;
  }
  say("Your holiday begins on ");
  say(names[month - 1]);
  say(" ");
  say_number(day);
  say(", and ends on ");
  /* Count is 1-based and may pass December: 12 gives index 11, 13 wraps to 0. */
  say(names[(count + 11) % 12]);
  say(" ");
  say_number(end_day);
  say(".\n");
  flush();
  return 0;
}
