// SPDX-License-Identifier: MIT
// The console in a web page: the program runs in a Web Worker (worker.js
// starts it) and the page is its terminal. Both share two buffers: control
// words, and a mailbox the page fills with typed lines. The worker blocks
// on the control words with Atomics.wait, so a read waits as at a terminal
// and Ctrl+C, which the page counts there, reaches a program that is busy.
// Output goes through a third buffer, a ring the page reads; the report
// goes to the page as a message.
#include <emscripten.h>
#include <unistd.h>

#include <cstddef>

#include "platform.hpp"

// Module.words names the control words (web/words.js).
EM_JS(int, WebRead, (unsigned char* Buffer, int Size), {
  const words = Module.words;
  const control = Module.control;
  let told = false;
  for (;;) {
    const seen = Atomics.load(control, words.wake);
    if (Atomics.load(control, words.interrupts) > 0) {
      return -1;
    }
    const kind = Atomics.load(control, words.kind);
    if (kind == words.data) {
      const from = Module.taken;
      const count = Math.min(Size, Atomics.load(control, words.length) - from);
      HEAPU8.set(Module.mailbox.subarray(from, from + count), Buffer);
      Module.taken = from + count;
      if (Module.taken == Atomics.load(control, words.length)) {
        Module.taken = 0;
        Atomics.store(control, words.kind, words.empty);
        postMessage({kind : "taken"});
      }
      return count;
    }
    if (kind == words.end) {
      Atomics.store(control, words.kind, words.empty);
      postMessage({kind : "taken"});
      return -2;
    }
    if (!told) {
      // All output so far was posted before this: the page shows it first.
      postMessage({kind : "reading"});
      told = true;
    }
    Atomics.wait(control, words.wake, seen);
  }
});

// Waits until the page has shown all but a window of the output, so that a
// program writing fast runs at the terminal's pace; false when the count of
// interrupts reached GiveUpAt first.
EM_JS(int, WebWaitForRoom, (int Length, int GiveUpAt), {
  const words = Module.words;
  const control = Module.control;
  for (;;) {
    const seen = Atomics.load(control, words.wake);
    if (Atomics.load(control, words.interrupts) >= GiveUpAt) {
      return 0;
    }
    if (Module.posted + Length - Atomics.load(control, words.shown) <= words.window) {
      return 1;
    }
    Atomics.wait(control, words.wake, seen);
  }
});

// Before: the interrupts that came before the write began; the page drops
// the output of a write that Ctrl+C came during. The bytes go into a ring
// the page reads them from, as large as the window, so that what is not yet
// shown is never written over; the message only says how many. Bytes in a
// message of their own would be garbage the tab holds, as fast as a program
// writes.
EM_JS(void, WebPost, (const char* Data, int Length, int Before), {
  const ring = Module.output;
  const at = Module.posted % ring.length;
  const first = Math.min(Length, ring.length - at);
  ring.set(HEAPU8.subarray(Data, Data + first), at);
  ring.set(HEAPU8.subarray(Data + first, Data + Length), 0);
  Module.posted += Length;
  postMessage({kind : "output", length : Length, interruptsBefore : Before});
});

// Shows the report in the page's box and waits until it is closed.
EM_JS(void, WebShowReport, (const char* Text, int Length), {
  const words = Module.words;
  const control = Module.control;
  Atomics.store(control, words.box, 0);
  postMessage({kind : "report", text : UTF8ToString(Text, Length)});
  for (;;) {
    const seen = Atomics.load(control, words.wake);
    if (Atomics.load(control, words.box) != 0) {
      return;
    }
    Atomics.wait(control, words.wake, seen);
  }
});

EM_JS(int, WebInputWaiting, (),
      { return Atomics.load(Module.control, Module.words.kind) == Module.words.data ? 1 : 0; });

EM_JS(int, WebInterrupts, (), { return Atomics.load(Module.control, Module.words.interrupts); });

EM_JS(int, WebWindow, (), { return Module.words.window; });

namespace textdialogue::platform {

void Start(int /*InputFd*/, int /*OutputFd*/, int /*ErrorFd*/) {}

// The page's worker has no signals; nothing was taken.
void GiveBack() {}

ReadResult Read(unsigned char* Buffer, std::size_t Size) {
  const int Got = WebRead(Buffer, static_cast<int>(Size));
  if (Got == -1) {
    return {ReadResult::Interrupted, 0};
  }
  if (Got < 0) {
    return {ReadResult::End, 0};
  }
  return {ReadResult::Data, static_cast<std::size_t>(Got)};
}

// Both streams go to the one terminal, in the order written.
std::size_t Write(Stream /*To*/, const char* Data, std::size_t Length, unsigned GiveUpAt) {
  const int Before = WebInterrupts();
  // A quarter of the page's window at a time: few messages, and room for
  // the next piece while the page shows one.
  const std::size_t Piece = static_cast<std::size_t>(WebWindow()) / 4;
  std::size_t Done = 0;
  while (Done < Length) {
    const std::size_t Count = Length - Done < Piece ? Length - Done : Piece;
    if (WebWaitForRoom(static_cast<int>(Count), static_cast<int>(GiveUpAt)) == 0) {
      break;
    }
    WebPost(Data + Done, static_cast<int>(Count), Before);
    Done += Count;
  }
  return Done;
}

unsigned InterruptCount() { return static_cast<unsigned>(WebInterrupts()); }

// Every stream is the page's terminal.
bool IsTerminal(Stream /*Which*/) { return true; }

// The page echoes what is typed, its line end, and Ctrl+C as ^C.
Echo EchoOf(Stream /*Which*/) { return {}; }

// Lines the page has handed over wait in the mailbox; the page echoed them
// when they were typed.
bool InputWaiting() { return WebInputWaiting() != 0; }

// Both streams go to the page's one terminal, through one window.
bool SameDevice(Stream /*One*/, Stream /*Other*/) { return true; }

bool ShowReport(std::string_view Report, unsigned /*GiveUpAt*/) {
  // The box is modal: no Ctrl+C can come while it is shown.
  WebShowReport(Report.data(), static_cast<int>(Report.size()));
  return true;
}

bool CloseOutput() { return true; }

void EndNormally(std::size_t /*UnreadInput*/) {}

// The worker tells the page the status (Module.onExit) and is ended there.
void Leave(int Status) { _exit(Status); }

}  // namespace textdialogue::platform
