// SPDX-License-Identifier: MIT
// The page's terminal: it echoes what is typed, edits the line with
// Backspace, Ctrl+U and Ctrl+W, hands the line to the program at Enter,
// turns Ctrl+C into an interrupt and Ctrl+D at a line's start into the end
// of input, as a Unix terminal's line mode does. The program runs in a
// worker (worker.js); the controls around the terminal are controls.js's.
"use strict";

// Its columns follow the page's width (controls.js), its font stays readable.
const term = new Terminal({
  cols: 80, rows: 24, scrollback: 100000, convertEol: true, fontSize: 15,
});
const chooser = document.getElementById("program");
const runButton = document.getElementById("run");
const box = document.getElementById("report");
const encoder = new TextEncoder();

// What the page shows of a run; the tests read it.
const app = {
  running: false,
  reading: false, // the program waits for a line, and all it wrote is shown
  status: null, // the last run's exit status, once shown
  report: null, // the text in the box while it is open
  screen, // the terminal's text, a line end between lines
};

let worker = null;
let control = null; // Int32Array over the shared words
let mailbox = null; // Uint8Array the typed lines go through
let line = []; // the line being typed: [{ bytes, erase }]
let queue = []; // lines handed over and not yet in the mailbox; null ends input
let column = 0; // where the terminal's line mode puts the cursor: no wrapping
let lastReport = null; // the run's report, kept for its status line

// Shows Data (a string or bytes), following the column as the line mode
// does, which a tab's erasing needs.
function show(data, done) {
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
  term.write(data, done);
}

function screen() {
  const buffer = term.buffer.active;
  const rows = [];
  for (let y = 0; y < buffer.length; ++y) {
    const row = buffer.getLine(y);
    const next = buffer.getLine(y + 1);
    // Trailing blanks go, those that erased a character too.
    const text = next && next.isWrapped ? row.translateToString() :
      row.translateToString().replace(/ +$/, "");
    if (row.isWrapped && rows.length > 0) {
      rows[rows.length - 1] += text;
    } else {
      rows.push(text);
    }
  }
  while (rows.length > 0 && rows[rows.length - 1] === "") {
    rows.pop();
  }
  return rows.join("\n");
}

function wake() {
  Atomics.add(control, Words.wake, 1);
  Atomics.notify(control, Words.wake);
}

// Moves handed-over lines into the mailbox once the program has taken what
// was there: as many whole lines as fit, or the end of input alone.
function deliver() {
  if (!app.running || Atomics.load(control, Words.kind) !== Words.empty || queue.length === 0) {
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
  app.reading = false;
  wake();
}

function handOver(bytes) {
  queue.push(bytes);
  deliver();
}

function lineBytes() {
  const parts = line.map((c) => c.bytes);
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  line = [];
  return bytes;
}

// Erases the line's last Count characters from the screen too.
function erase(count) {
  for (const c of line.splice(line.length - count, count).reverse()) {
    show(c.erase);
  }
}

// Ctrl+W erases back to a word's start: the blanks and marks before it
// too, but no mark before the word.
function wordLength() {
  let count = 0;
  let seenWord = false;
  for (let i = line.length - 1; i >= 0; --i, ++count) {
    const bytes = line[i].bytes;
    const isWord = bytes.length === 1 && /[A-Za-z0-9_]/.test(String.fromCharCode(bytes[0]));
    if (isWord) {
      seenWord = true;
    } else if (seenWord) {
      break;
    }
  }
  return count;
}

function typed(data) {
  if (!app.running) {
    return;
  }
  for (const c of data) {
    const code = c.codePointAt(0);
    if (c === "\r") {
      line.push({ bytes: encoder.encode("\n"), erase: "" });
      show("\r\n");
      handOver(lineBytes());
    } else if (c === "\x7f" || c === "\b") {
      erase(1);
    } else if (c === "\x15") {
      erase(line.length);
    } else if (c === "\x17") {
      erase(wordLength());
    } else if (c === "\x03") {
      // As the terminal's interrupt: what was typed and not read is dropped.
      show("^C");
      line = [];
      queue = [];
      Atomics.add(control, Words.interrupts, 1);
      wake();
      return;
    } else if (c === "\x04") {
      // Ends input at a line's start; within a line, hands it over as it is.
      handOver(line.length === 0 ? null : lineBytes());
    } else if (code < 32 && c !== "\t") {
      // A control character is shown as ^ and a letter, as the terminal does.
      const echo = "^" + String.fromCharCode(code + 64);
      line.push({ bytes: Uint8Array.of(code), erase: "\b \b\b \b" });
      show(echo);
    } else {
      // A tab is taken back with as many steps as it moved on.
      const erase = c === "\t" ? "\b".repeat((column | 7) + 1 - column) : "\b \b";
      line.push({ bytes: encoder.encode(c), erase });
      show(c);
    }
  }
}

// Ctrl+C with text selected copies it (the browser's own copy), and is no
// interrupt.
term.attachCustomKeyEventHandler((event) => Controls.takesKey(event) &&
  !(event.ctrlKey && event.key.toLowerCase() === "c" && term.hasSelection()));
term.onData(typed);

function showOutput(bytes) {
  show(bytes, () => {
    Atomics.add(control, Words.shown, bytes.length);
    wake();
  });
}

// Ends the run with Line, on a line of its own; the text stays until the
// next run.
function finish(line, done) {
  app.running = false;
  app.reading = false;
  worker.terminate();
  term.write("", () => {
    const lineEnd = term.buffer.active.cursorX === 0 ? "" : "\r\n";
    show(`${lineEnd}${line}\r\n`, () => {
      done();
      Controls.ended();
    });
  });
}

// The status line carries the report too, once its box is closed.
function ended(status) {
  const report = lastReport === null ? "" : `: ${lastReport}`;
  finish(`[exit status ${status}${report}]`, () => {
    app.status = status;
  });
}

function heard(message) {
  const data = message.data;
  switch (data.kind) {
    case "output":
      showOutput(data.bytes);
      break;
    case "taken":
      deliver();
      break;
    case "reading":
      // Written after all the output before it, so it is all in the terminal.
      term.write("", () => {
        app.reading = app.running && queue.length === 0 &&
          Atomics.load(control, Words.kind) === Words.empty;
        if (app.reading) {
          Controls.waiting();
        }
      });
      break;
    case "report":
      term.write("", () => {
        document.getElementById("report-text").textContent = data.text;
        app.report = data.text;
        lastReport = data.text;
        box.showModal();
      });
      break;
    case "exit":
      ended(data.status);
      break;
    case "failed":
      // The program's .wasm could not be had or compiled.
      finish(`[${chooser.value} could not be loaded: ${chooser.value}.wasm is missing, ` +
        `damaged or refused by the server (${data.text})]`, () => {});
      break;
  }
}

box.addEventListener("close", () => {
  app.report = null;
  Atomics.store(control, Words.box, 1);
  wake();
  term.focus();
});

function run() {
  control = new Int32Array(new SharedArrayBuffer(Words.count * 4));
  const shared = new SharedArrayBuffer(Words.mailbox);
  mailbox = new Uint8Array(shared);
  line = [];
  queue = [];
  term.reset();
  column = 0;
  lastReport = null;
  app.status = null;
  app.reading = false;
  app.running = true;
  Controls.started();
  worker = new Worker("worker.js");
  worker.onmessage = heard;
  worker.onerror = (event) => {
    // A program that has ended throws its status out of the worker's script.
    event.preventDefault();
    if (app.running) {
      finish(`[the program failed: ${event.message}]`, () => {});
    }
  };
  worker.postMessage({ program: chooser.value, control: control.buffer, mailbox: shared });
  term.focus();
}

for (const program of Programs) {
  const option = document.createElement("option");
  option.value = program.name;
  option.textContent = `${program.name}: ${program.summary}`;
  chooser.append(option);
}
term.open(document.getElementById("terminal"));
Controls.load();
