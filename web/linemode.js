// SPDX-License-Identifier: MIT
// The page's terminal line mode, between the keys, the program and the
// widget: it echoes what is typed, edits the line with Backspace, Ctrl+U
// and Ctrl+W, hands the line to the program at Enter, turns Ctrl+C into an
// interrupt that drops the output not yet shown and Ctrl+D at a line's
// start into the end of input, as a Unix terminal's line mode does. Keys
// and the program's output reach the widget in order through one queue,
// a piece at a time, so that Ctrl+C can drop what it has not yet taken.
"use strict";

const LineMode = (() => {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const Piece = 65536; // characters typed, or echoed, at a time

  let term = null;
  let control = null; // Int32Array over the shared words
  let mailbox = null; // Uint8Array the typed lines go through
  let on = false; // keys go to the program
  let alive = false; // the program has not ended: Ctrl+C still reaches it
  let line = ""; // the line being typed
  let tabs = []; // the columns each tab in the line moved on
  let queue = []; // lines handed over and not yet in the mailbox; null ends input
  let column = 0; // where the line mode puts the cursor: no wrapping
  let keys = ""; // typed or pasted, not yet taken by the line mode
  let typing = false; // a piece of keys is due
  let pending = []; // for the widget: { data, output: program bytes, done }
  let writing = false; // the widget is taking a piece
  let tail = ""; // the last characters given to the widget, as given
  let handed = 0; // bytes handed to the program in this run
  let taken = 0; // characters of keys the line mode has taken in this run
  let moved = () => {}; // told of every line handed over, and of Ctrl+C

  function wake() {
    Atomics.add(control, Words.wake, 1);
    Atomics.notify(control, Words.wake);
  }

  function acknowledge(count) {
    if (count > 0) {
      Atomics.add(control, Words.shown, count);
      wake();
    }
  }

  function pump() {
    if (writing || pending.length === 0) {
      return;
    }
    const item = pending.shift();
    if (item.data === "") {
      item.done?.();
      pump();
      return;
    }
    writing = true;
    const last = typeof item.data === "string" ? item.data.slice(-64) :
      decoder.decode(item.data.subarray(-64));
    tail = (tail + last).slice(-64);
    term.write(item.data, () => {
      writing = false;
      acknowledge(item.output);
      item.done?.();
      pump();
    });
  }

  // Follows the column as the line mode does (a tab's erasing needs it),
  // then queues Data (a string or bytes) for the widget.
  function show(data, output = 0, done = undefined) {
    const codes = typeof data === "string" ? encoder.encode(data) : data;
    for (const code of codes) {
      if (code === 0x0a || code === 0x0d) {
        column = 0;
      } else if (code === 0x08) {
        column = Math.max(0, column - 1);
      } else if (code === 0x09) {
        column = (column | 7) + 1;
      } else if (code >= 0x20 && code !== 0x7f && (code & 0xc0) !== 0x80) {
        column += 1;
      }
    }
    pending.push({ data, output, done });
    pump();
  }

  // Calls Done once all that is queued now is on the screen.
  function whenShown(done) {
    pending.push({ data: "", output: 0, done });
    pump();
  }

  // Moves handed-over lines into the mailbox once the program has taken what
  // was there: as many whole lines as fit, or the end of input alone.
  function deliver() {
    if (control === null || Atomics.load(control, Words.kind) !== Words.empty ||
      queue.length === 0) {
      return;
    }
    if (queue[0] === null) {
      queue.shift();
      Atomics.store(control, Words.kind, Words.end);
    } else {
      let length = 0;
      while (queue.length > 0 && queue[0] !== null && length < Words.mailbox) {
        const bytes = queue[0];
        const count = Math.min(bytes.length, Words.mailbox - length);
        mailbox.set(bytes.subarray(0, count), length);
        length += count;
        if (count === bytes.length) {
          queue.shift();
        } else {
          queue[0] = bytes.subarray(count);
        }
      }
      Atomics.store(control, Words.length, length);
      Atomics.store(control, Words.kind, Words.data);
    }
    wake();
  }

  function handOver(text) {
    if (text === null) {
      queue.push(null);
    } else {
      const bytes = encoder.encode(text);
      handed += bytes.length;
      queue.push(bytes);
    }
    line = "";
    tabs = [];
    moved();
    deliver();
  }

  // What the line mode shows for a control character: ^ and a letter for
  // C0, ^[ and the letter of its 7-bit form for C1, so that none reaches
  // the widget.
  function controlEcho(code) {
    return code < 0x20 ? `^${String.fromCharCode(code + 64)}` :
      `^[${String.fromCharCode(code - 64)}`;
  }

  function isControl(code) {
    return (code < 0x20 && code !== 0x09) || (code >= 0x80 && code < 0xa0);
  }

  // Erases the line's last Count characters from the screen too.
  function erase(count) {
    let echo = "";
    for (let i = 0; i < count && line.length > 0; ++i) {
      const code = line.codePointAt(line.length - 1);
      const low = code >= 0xdc00 && code < 0xe000 && line.length > 1;
      const last = low ? line.codePointAt(line.length - 2) : code;
      line = line.slice(0, line.length - (low ? 2 : 1));
      if (last === 0x09) {
        echo += "\b".repeat(tabs.pop());
      } else {
        echo += "\b \b".repeat(isControl(last) ? controlEcho(last).length : 1);
      }
    }
    if (echo !== "") {
      show(echo);
    }
  }

  // Ctrl+W erases back to a word's start: the blanks and marks before it
  // too, but no mark before the word.
  function wordLength() {
    let count = 0;
    let seenWord = false;
    for (let i = line.length - 1; i >= 0; --i, ++count) {
      if (/[A-Za-z0-9_]/.test(line[i])) {
        seenWord = true;
      } else if (seenWord) {
        break;
      } else if (i > 0 && /[\udc00-\udfff]/.test(line[i])) {
        --i; // one character in two code units
      }
    }
    return count;
  }

  // As the terminal's interrupt: what was typed and not read is dropped, and
  // so is what the widget has not yet taken, the program's output of writes
  // under way included (their bytes count as shown, so they finish).
  function interrupt() {
    keys = "";
    line = "";
    tabs = [];
    queue = [];
    let dropped = 0;
    pending = pending.filter((item) => {
      dropped += item.output;
      return item.done !== undefined && item.output === 0 && item.data === "";
    });
    on = false;
    moved();
    show("^C");
    Atomics.add(control, Words.interrupts, 1);
    acknowledge(dropped);
    wake();
  }

  // Takes the keys a piece at a time, so that a long paste leaves the page
  // free to answer between pieces.
  function take() {
    typing = false;
    const piece = keys.slice(0, Piece);
    keys = keys.slice(Piece);
    taken += piece.length;
    let run = ""; // printable characters not yet echoed
    const flush = () => {
      if (run !== "") {
        show(run);
        run = "";
      }
    };
    for (const c of piece) {
      if (!on) {
        return;
      }
      const code = c.codePointAt(0);
      if (c === "\r") {
        line += "\n";
        run += "\r\n";
        flush();
        handOver(line);
      } else if (c === "\x7f" || c === "\b") {
        flush();
        erase(1);
      } else if (c === "\x15") {
        flush();
        erase(line.length);
      } else if (c === "\x17") {
        flush();
        erase(wordLength());
      } else if (c === "\x03") {
        interrupt();
        return;
      } else if (c === "\x04") {
        // Ends input at a line's start; within a line, hands it over as it is.
        flush();
        handOver(line === "" ? null : line);
      } else if (isControl(code)) {
        flush();
        line += c;
        show(controlEcho(code));
      } else if (c === "\t") {
        // A tab is taken back with as many steps as it moved on.
        flush();
        tabs.push((column | 7) + 1 - column);
        line += c;
        show(c);
      } else {
        line += c;
        run += c;
        if (run.length >= Piece) {
          flush();
        }
      }
    }
    flush();
    if (keys !== "") {
      typing = true;
      setTimeout(take, 0);
    }
  }

  function typed(data) {
    if (!on) {
      // After the first Ctrl+C the next gives up what is still written.
      if (alive && data === "\x03") {
        show("^C");
        Atomics.add(control, Words.interrupts, 1);
        wake();
      }
      return;
    }
    // A key of its own comes before a paste still being typed.
    if (typing && data === "\x03") {
      interrupt();
      return;
    }
    keys += data;
    if (!typing) {
      take();
    }
  }

  return {
    // Starts a run on a reset widget with the shared buffers; Moved is told
    // of every line handed over.
    start(widget, words, box, handedOver) {
      term = widget;
      moved = handedOver;
      control = words;
      mailbox = box;
      on = true;
      alive = true;
      line = "";
      tabs = [];
      queue = [];
      keys = "";
      pending = [];
      column = 0;
      handed = 0;
      taken = 0;
      tail = "";
      // Backspace at a wrapped row's start goes to the row above, so that
      // the erase echo takes back the character shown there.
      term.write("\x1b[?45h");
    },
    // No key goes to the program any more.
    stop() {
      on = false;
      alive = false;
      keys = "";
    },
    typed,
    // The program's output: its bytes count as shown once the widget has
    // them, or at once when Ctrl+C came after the write began.
    output(bytes, interruptsBefore) {
      if (interruptsBefore < Atomics.load(control, Words.interrupts)) {
        acknowledge(bytes.length);
      } else {
        show(bytes, bytes.length);
      }
    },
    show: (data, done) => show(data, 0, done),
    whenShown,
    deliver,
    // The program may read now: nothing typed waits to be handed over.
    idle: () => on && !typing && queue.length === 0 &&
      Atomics.load(control, Words.kind) === Words.empty,
    handed: () => handed,
    taken: () => taken,
    tail: () => tail,
  };
})();
