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
  // Characters echoed as they are: all but the C0 and C1 controls and DEL.
  const Printable = /[^\x00-\x1f\x7f-\x9f]+/y;
  // What a paste of printable characters and line ends alone lacks.
  const NotPlain = /[\x00-\x09\x0b-\x1f\x7f-\x9f]/;

  let term = null;
  let control = null; // Int32Array over the shared words
  let mailbox = null; // Uint8Array the typed lines go through
  let ring = null; // Uint8Array the program's output comes through
  let received = 0; // output bytes told of in this run
  let owed = 0; // output bytes dropped, not yet counted as shown
  let on = false; // keys go to the program
  let alive = false; // the program has not ended: Ctrl+C still reaches it
  let line = ""; // the line being typed
  let tabs = []; // the columns each tab in the line moved on
  let queue = []; // lines handed over and not yet in the mailbox; null ends input
  const staging = new Uint8Array(Words.mailbox); // their bytes on the way there
  let column = 0; // where the line mode puts the cursor: no wrapping
  // Typed or pasted, not yet taken by the line mode: { text, pasted }, the
  // first from its character Next on. A paste stays as it came: a copy of
  // it, its line ends changed, would be as large again.
  let keys = [];
  let next = 0;
  let typing = false; // a piece of keys is due
  let full = false; // typing waits until the program has taken more
  let queued = 0; // characters of the lines handed over, not yet in the mailbox
  let lines = ""; // lines of the piece being taken, not yet handed over
  let echoed = 0; // characters of echo the widget has not yet taken
  // For the widget: { data, output, done, plain }: a string of the line
  // mode's, or Output bytes of the program's (a view of the ring); Done is
  // called once the widget has taken it; Plain: all printable ASCII and line
  // ends.
  let pending = [];
  let writing = false; // the widget is taking a piece
  let tail = ""; // the last characters given to the widget, as given
  let handed = 0; // bytes put in the mailbox in this run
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

  // Output dropped unshown counts as shown, but not while the widget is
  // taking output still in the ring: the program's next bytes would go
  // over it.
  function drop(count) {
    owed += count;
    if (!writing) {
      acknowledge(owed);
      owed = 0;
    }
  }

  // What is queued goes to the widget together, a piece at most, up to the
  // first that is waited for: echo as one string, output that follows on in
  // the ring as one view.
  function pump() {
    if (writing || pending.length === 0) {
      return;
    }
    if (pending[0].data.length === 0) {
      pending.shift().done?.();
      pump();
      return;
    }
    const items = [pending.shift()];
    let data = items[0].data;
    const joins = (item) => {
      if (items[items.length - 1].done !== undefined || item === undefined) {
        return false;
      }
      if (typeof data === "string") {
        return typeof item.data === "string" && data.length < Piece;
      }
      return typeof item.data !== "string" && item.data.byteOffset === data.byteOffset + data.length;
    };
    while (joins(pending[0])) {
      const item = pending.shift();
      items.push(item);
      data = typeof data === "string" ? data + item.data :
        ring.subarray(data.byteOffset, data.byteOffset + data.length + item.data.length);
    }
    if (typeof data === "string") {
      echoed -= data.length;
    }
    // A copy: text cannot be decoded from shared memory.
    const last = typeof data === "string" ? data.slice(-64) : decoder.decode(data.slice(-64));
    tail = (tail + last).slice(-64);
    writing = true;
    const parts = jumped(data, items.every((item) => item.plain));
    for (const part of parts.slice(0, -1)) {
      term.write(part);
    }
    term.write(parts[parts.length - 1], () => {
      writing = false;
      for (const item of items) {
        acknowledge(item.output);
        item.done?.();
      }
      drop(0);
      resume();
      pump();
    });
  }

  // Jump scroll, as terminals do when output comes faster than they draw:
  // of a long write of plain text (printable ASCII and line ends), what
  // would scroll out of the rows and the scrollback before the write's end
  // is left out, never drawn. Only a whole number of rows' worth of a line's
  // characters goes, or whole lines after a line end, so that every later
  // character lands in the column it would have; and as many rows as the
  // widget keeps, and its screen again, come after the last that goes, so
  // that every row it keeps is written anew. The parts of Data to write.
  function jumped(data, plain) {
    const columns = term.cols;
    const kept = term.options.scrollback + 2 * term.rows;
    if (!plain || data.length <= kept) {
      return [data];
    }
    const text = typeof data === "string";
    const code = text ? (i) => data.charCodeAt(i) : (i) => data[i];
    const lineEnd = (c) => c === 0x0a || c === 0x0d;
    // From the end back, the last place with enough rows after it: at
    // least one for each "\n", and for a run of N characters between line
    // ends, however it begins, (N - 1) / columns.
    let rows = 0;
    let run = 0;
    let enough = -1;
    for (let i = data.length - 1; i >= 0 && enough < 0; --i) {
      const c = code(i);
      if (lineEnd(c)) {
        rows += Math.floor(Math.max(run - 1, 0) / columns) + (c === 0x0a ? 1 : 0);
        run = 0;
      } else {
        run += 1;
      }
      if (rows + Math.floor(Math.max(run - 1, 0) / columns) >= kept) {
        enough = i;
      }
    }
    if (enough <= 0) {
      return [data];
    }
    const part = (from, to = data.length) => (text ? data.slice(from, to) : data.subarray(from, to));
    let first = 0; // the first line end, before Enough
    while (first < enough && !lineEnd(code(first))) {
      ++first;
    }
    if (first >= enough) {
      // One line: whole rows of it from its start.
      const skipped = enough - (enough % columns);
      return skipped > 0 ? [part(skipped)] : [data];
    }
    let last = enough - 1; // the last line end before Enough
    while (!lineEnd(code(last))) {
      --last;
    }
    // Whole rows of the first line from its start, the lines between, and
    // whole rows of the line Enough is in from its start.
    const rest = enough - (last + 1);
    return [part(first - (first % columns), first + 1), part(last + 1 + rest - (rest % columns))];
  }

  // Follows the column as the line mode does (a tab's erasing needs it),
  // and sees whether Data is plain for the jump scroll, in one pass; then
  // queues it for the widget: a string, or Output bytes.
  function show(data, output = 0, done = undefined) {
    // A character in two code units, or in several bytes, moves on one
    // column.
    const text = typeof data === "string";
    let plain = true;
    for (let i = 0; i < data.length; ++i) {
      const code = text ? data.charCodeAt(i) : data[i];
      if ((code < 0x20 || code > 0x7e) && code !== 0x0a && code !== 0x0d) {
        plain = false;
      }
      if (code === 0x0a || code === 0x0d) {
        column = 0;
      } else if (code === 0x08) {
        column = Math.max(0, column - 1);
      } else if (code === 0x09) {
        column = (column | 7) + 1;
      } else if (code >= 0x20 && code !== 0x7f &&
        (text ? code < 0xdc00 || code >= 0xe000 : (code & 0xc0) !== 0x80)) {
        column += 1;
      }
    }
    if (text) {
      echoed += data.length;
    }
    pending.push({ data, output, done, plain });
    pump();
  }

  // Calls Done once all that is queued now is on the screen.
  function whenShown(done) {
    pending.push({ data: "", output: 0, done, plain: true });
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
      // Encoded here, through one buffer of the page's own (the encoder
      // cannot write to shared memory): lines waiting as bytes would each be
      // a buffer of their own, which only a full collection gives back.
      let length = 0;
      while (queue.length > 0 && queue[0] !== null && length < Words.mailbox) {
        const { read, written } = encoder.encodeInto(queue[0],
          staging.subarray(0, Words.mailbox - length));
        if (written === 0) {
          break; // the next character does not fit
        }
        mailbox.set(staging.subarray(0, written), length);
        length += written;
        handed += written;
        queued -= read;
        if (read === queue[0].length) {
          queue.shift();
        } else {
          queue[0] = queue[0].slice(read);
        }
      }
      Atomics.store(control, Words.length, length);
      Atomics.store(control, Words.kind, Words.data);
    }
    wake();
    resume();
  }

  // Typing goes on once the program and the widget have room again.
  function resume() {
    if (full && queued <= Words.mailbox && echoed <= Piece) {
      full = false;
      setTimeout(take, 0);
    }
  }

  // The lines of a piece go to the program together once it is taken: one
  // string, encoded on its way into the mailbox, not one for each line.
  function handOver(text) {
    if (text === null) {
      handLines();
      queue.push(null);
      deliver();
    } else {
      lines += text;
    }
    line = "";
    tabs = [];
    moved();
  }

  function handLines() {
    if (lines !== "") {
      queued += lines.length;
      queue.push(lines);
      lines = "";
    }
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

  // Forgets what was typed and not yet read: the keys not yet taken, the
  // line being typed, the lines not yet in the mailbox.
  function forgetTyped() {
    keys = [];
    next = 0;
    lines = "";
    full = false;
    queued = 0;
    line = "";
    tabs = [];
    queue = [];
  }

  // As the terminal's interrupt: what was typed and not read is dropped, and
  // so is what the widget has not yet taken, the program's output of writes
  // under way included (their bytes count as shown, so they finish).
  function interrupt() {
    forgetTyped();
    echoed = 0;
    let dropped = 0;
    pending = pending.filter((item) => {
      dropped += item.output;
      return item.done !== undefined && item.output === 0 && item.data === "";
    });
    on = false;
    moved();
    show("^C");
    Atomics.add(control, Words.interrupts, 1);
    drop(dropped);
    wake();
  }

  // The next piece of the keys, at most Piece characters of the first: never
  // the first unit of a character in two alone, nor a pasted line end's
  // first half. A paste's line ends are Enter, as a terminal types them;
  // Plain: a pasted piece of printable characters and line ends ("\n")
  // alone, left as it came.
  function nextPiece() {
    if (keys.length === 0) {
      return { piece: "", plain: false };
    }
    const { text, pasted } = keys[0];
    let end = Math.min(text.length, next + Piece);
    if (end < text.length && /[\ud800-\udbff]/.test(text[end - 1])) {
      end -= 1;
    } else if (pasted && text[end - 1] === "\r" && text[end] === "\n") {
      end += 1;
    }
    const piece = text.slice(next, end);
    taken += end - next;
    next = end;
    if (next === text.length) {
      keys.shift();
      next = 0;
    }
    if (!pasted) {
      return { piece, plain: false };
    }
    if (!NotPlain.test(piece)) {
      return { piece, plain: true };
    }
    return { piece: piece.replace(/\r?\n/g, "\r"), plain: false };
  }

  // Takes the keys a piece at a time, so that a long paste leaves the page
  // free to answer between pieces, and no more while the lines handed over
  // fill the mailbox again, as a terminal holds back what it cannot take.
  // A piece's echo goes to the widget's queue as one string.
  function take() {
    if (queued > Words.mailbox || echoed > Piece) {
      full = true;
      typing = true;
      return;
    }
    typing = false;
    const { piece, plain } = nextPiece();
    let echo = "";
    const showEcho = () => {
      if (echo !== "") {
        show(echo);
        echo = "";
      }
    };
    let at = 0;
    if (plain && on) {
      // Such a piece is its own echo (the widget starts a new line at a line
      // end) and its own lines: no copy of it, nothing for each line.
      const last = piece.lastIndexOf("\n") + 1;
      if (last > 0) {
        handOver(line + piece.slice(0, last));
      }
      line += piece.slice(last);
      echo = piece;
      at = piece.length;
    }
    while (at < piece.length && on) {
      // A run of printable characters is taken and echoed at once.
      Printable.lastIndex = at;
      const run = Printable.exec(piece);
      if (run !== null) {
        line += run[0];
        echo += run[0];
        at += run[0].length;
        continue;
      }
      const c = piece[at];
      const code = c.charCodeAt(0);
      at += 1;
      if (c === "\r") {
        line += "\n";
        echo += "\r\n";
        handOver(line);
      } else if (c === "\x7f" || c === "\b") {
        showEcho();
        erase(1);
      } else if (c === "\x15") {
        showEcho();
        erase(line.length);
      } else if (c === "\x17") {
        showEcho();
        erase(wordLength());
      } else if (c === "\x03") {
        showEcho();
        interrupt();
        return;
      } else if (c === "\x04") {
        // Ends input at a line's start; within a line, hands it over as it is.
        handOver(line === "" ? null : line);
      } else if (c === "\t") {
        // A tab is taken back with as many steps as it moved on.
        showEcho();
        tabs.push((column | 7) + 1 - column);
        line += c;
        show(c);
      } else {
        line += c;
        echo += controlEcho(code);
      }
    }
    showEcho();
    handLines();
    if (keys.length > 0) {
      typing = true;
      setTimeout(take, 0);
    }
  }

  function typed(data, pasted = false) {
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
    keys.push({ text: data, pasted });
    if (!typing) {
      take();
    }
  }

  return {
    // Starts a run on a reset widget with the shared buffers; Moved is told
    // of every line handed over.
    start(widget, words, box, outputRing, handedOver) {
      term = widget;
      moved = handedOver;
      control = words;
      mailbox = box;
      ring = outputRing;
      received = 0;
      owed = 0;
      on = true;
      alive = true;
      forgetTyped();
      typing = false;
      pending = [];
      echoed = 0;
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
      keys = [];
      next = 0;
    },
    typed: (data) => typed(data),
    // Pasted text: its line ends are typed as Enter.
    pasted: (text) => typed(text, true),
    // The program's output, Length bytes on in the ring: they count as
    // shown once the widget has them, or dropped when Ctrl+C came after the
    // write began.
    output(length, interruptsBefore) {
      const at = received % ring.length;
      received += length;
      if (interruptsBefore < Atomics.load(control, Words.interrupts)) {
        drop(length);
        return;
      }
      const first = Math.min(length, ring.length - at);
      show(ring.subarray(at, at + first), first);
      if (first < length) {
        show(ring.subarray(0, length - first), length - first);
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
