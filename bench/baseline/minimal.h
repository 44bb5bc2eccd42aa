/* SPDX-License-Identifier: MIT */
/* The least a dialogue needs: a read buffer, a decimal reader and writes.
 * Each prompt is written as it is due; built with -DBUFFERED, output is
 * instead kept until input must be read or the program ends. */
#include <string.h>
#include <unistd.h>

static char in[65536];
static size_t in_pos, in_end;

#ifdef BUFFERED
static char out[65536];
static size_t out_len;

static void flush(void) {
  if (out_len > 0 && write(1, out, out_len) != (ssize_t)out_len) _exit(101);
  out_len = 0;
}

static void say(const char *text) {
  size_t n = strlen(text);
  if (out_len + n > sizeof out) flush();
  memcpy(out + out_len, text, n);
  out_len += n;
}
#else
static void flush(void) {}

static void say(const char *text) {
  if (write(1, text, strlen(text)) < 0) _exit(101);
}
#endif

static int next_byte(void) {
  if (in_pos == in_end) {
    flush();
    ssize_t n = read(0, in, sizeof in);
    if (n <= 0) return -1;
    in_pos = 0;
    in_end = (size_t)n;
  }
  return (unsigned char)in[in_pos++];
}

static int read_number(void) {
  int c, negative = 0, value = 0;
  while ((c = next_byte()) >= 0 && c <= ' ') {
  }
  if (c < 0) {
    flush();
    _exit(100);
  }
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = next_byte();
  }
  for (; c > ' '; c = next_byte()) {
    if (c < '0' || c > '9') {
      flush();
      _exit(106);
    }
    value = value * 10 + (c - '0');
  }
  if (c >= 0) in_pos--; /* the blank stays unread */
  return (short)(negative ? -value : value);
}

static void skip_line(void) {
  int c;
  while ((c = next_byte()) >= 0 && c != '\n') {
  }
}

__attribute__((unused)) static void say_number(int n) {
  char text[8], *p = text + sizeof text;
  unsigned u = n < 0 ? (unsigned)-n : (unsigned)n;
  *--p = '\0';
  do *--p = (char)('0' + u % 10); while ((u /= 10) != 0);
  if (n < 0) *--p = '-';
  say(p);
}
