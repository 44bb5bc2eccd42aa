// SPDX-License-Identifier: MIT
// A Windows program, started under wine in the build's own prefix
// (WINE_PREFIX), at the console wine draws on the terminal: that console
// takes the terminal raw, echoes and edits what is typed itself, and ends
// lines in CR LF.
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "harness.hpp"
#include "start.hpp"

namespace harness {

const std::string InterruptEcho;

std::string ErasedEcho(const std::string& /*Typed*/) { return ""; }

// A shell cannot start a Windows program under wine this way; the tests
// that ask run it as it is.
std::string ShellCommand(const std::string& Program) { return Program; }

namespace start {

void Exec(const std::string& Program, const std::string& Display) {
  // No display unless the test gives one, so that no error box waits unseen.
  // wine's desktop keeps the display of the prefix's first program: runs
  // with a display have a prefix of their own.
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=", 1);
  if (Display.empty()) {
    setenv("WINEPREFIX", WINE_PREFIX, 1);
    unsetenv("DISPLAY");
  } else {
    setenv("WINEPREFIX", WINE_PREFIX "-display", 1);
    setenv("DISPLAY", Display.c_str(), 1);
  }
  execlp("wine", "wine", Program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

long WriteCall() { return SYS_write; }

void FileSizeLimited() {
  // The signal would end wine itself, which a Windows program never meets:
  // there the limit is a write that fails.
  signal(SIGXFSZ, SIG_IGN);
}

// On a busy machine wine now and then ends with 1 at once, having said
// nothing and started nothing. No program here ends with 1. (The tests
// that CTest runs under wine meet it in cmake/under-wine.sh.)
bool NeverRan(int Status, const std::string& Out, const std::string& Err) {
  return Status == 1 && Out.empty() && Err.empty();
}

// Windows text back to the tests' "\n" line ends: each CR LF becomes LF; a
// bare LF is marked, so that it matches nothing a test expects.
std::string PipedText(const std::string& Text) {
  std::string Lines;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      continue;
    }
    if (Text[I] == '\n' && (I == 0 || Text[I - 1] != '\r')) {
      Lines += "<bare LF>";
    }
    Lines += Text[I];
  }
  return Lines;
}

namespace {

// What wine's console draws, as the screen shows it: escape sequences
// dropped, a move right over the empty end of a line as the blanks there, a
// character erased (back, then erase to the end of the line) gone, and no CRs.
std::string ScreenOf(const std::string& Drawn) {
  std::string Shown;
  for (std::size_t I = 0; I < Drawn.size(); ++I) {
    if (Drawn[I] == '\r') {
      continue;
    }
    if (Drawn.compare(I, 4, "\b\x1b[K") == 0) {
      if (!Shown.empty() && Shown.back() != '\n') {
        Shown.pop_back();
      }
      I += 3;
      continue;
    }
    if (Drawn[I] != '\x1b') {
      Shown += Drawn[I];
      continue;
    }
    if (I + 1 < Drawn.size() && Drawn[I + 1] == ']') {
      // A window title: up to BEL or ESC backslash.
      while (I < Drawn.size() && Drawn[I] != '\a' && Drawn.compare(I, 2, "\x1b\\") != 0) {
        ++I;
      }
      I += I < Drawn.size() && Drawn[I] == '\x1b' ? 1 : 0;
      continue;
    }
    std::size_t End = I + 2;
    while (End < Drawn.size() && (Drawn[End] < 0x40 || Drawn[End] > 0x7e)) {
      ++End;
    }
    if (End < Drawn.size() && Drawn[End] == 'C') {
      const std::string Count = Drawn.substr(I + 2, End - I - 2);
      Shown.append(Count.empty() ? 1 : std::stoul(Count), ' ');
    }
    I = End;
  }
  return Shown;
}

}  // namespace

// An escape sequence may come in pieces: the screen is drawn again from all.
void Show(std::string_view Bytes, std::string& Drawn, std::string& Shown) {
  Drawn.append(Bytes);
  Shown = ScreenOf(Drawn);
}

// wine's console takes the terminal raw some time after the start; keys
// typed before that would be echoed and edited by the terminal instead.
bool TakesKeys(int Master) {
  termios Modes{};
  return tcgetattr(Master, &Modes) != 0 || (Modes.c_lflag & ICANON) == 0;
}

// Enter is CR at a raw terminal.
std::string Keys(const std::string& Typed) {
  std::string Sent = Typed;
  std::replace(Sent.begin(), Sent.end(), '\n', '\r');
  return Sent;
}

}  // namespace start
}  // namespace harness
