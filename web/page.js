// SPDX-License-Identifier: MIT
// The page: a terminal whose line mode (linemode.js) is between the keys
// and the program, which runs in a worker (worker.js); the controls around
// the terminal are controls.js's.
"use strict";

// Its columns follow the page's width (controls.js), its font stays readable.
const term = new Terminal({
  cols: 80, rows: 24, scrollback: 1000, convertEol: true, fontSize: 15,
});
const chooser = document.getElementById("program");
const runButton = document.getElementById("run");
const box = document.getElementById("report");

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
let lastReport = null; // the run's report, kept for its status line

function screen() {
  const buffer = term.buffer.active;
  const rows = [];
  for (let y = 0; y < buffer.length; ++y) {
    const row = buffer.getLine(y);
    // Past the last row: the widget's full ring of rows hands back its first.
    const next = y + 1 < buffer.length ? buffer.getLine(y + 1) : undefined;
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

// Ctrl+C with text selected copies it (the browser's own copy), and is no
// interrupt.
term.attachCustomKeyEventHandler((event) => Controls.takesKey(event) &&
  !(event.ctrlKey && event.key.toLowerCase() === "c" && term.hasSelection()));
term.onData(LineMode.typed);
// A paste goes to the line mode as it came: the widget's own paste would
// first make a copy of it, its line ends changed, as large again and more.
document.getElementById("terminal").addEventListener("paste", (event) => {
  event.preventDefault();
  event.stopPropagation();
  term.scrollToBottom();
  LineMode.pasted(event.clipboardData?.getData("text/plain") ?? "");
}, { capture: true });

// Ends the run with Line, on a line of its own; the text stays until the
// next run.
function finish(line, done) {
  app.running = false;
  app.reading = false;
  worker.terminate();
  LineMode.stop();
  LineMode.whenShown(() => {
    const lineEnd = term.buffer.active.cursorX === 0 ? "" : "\r\n";
    LineMode.show(`${lineEnd}${line}\r\n`, () => {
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
      LineMode.output(data.length, data.interruptsBefore);
      break;
    case "taken":
      LineMode.deliver();
      break;
    case "reading":
      // Posted after all the output before it, so it is all in the terminal.
      LineMode.whenShown(() => {
        app.reading = app.running && LineMode.idle();
        if (app.reading) {
          Controls.waiting();
        }
      });
      break;
    case "report":
      // The program ends once the box is closed: from now no key goes to it.
      LineMode.stop();
      LineMode.whenShown(() => {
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
  Atomics.add(control, Words.wake, 1);
  Atomics.notify(control, Words.wake);
  term.focus();
});

function run() {
  control = new Int32Array(new SharedArrayBuffer(Words.count * 4));
  const shared = new SharedArrayBuffer(Words.mailbox);
  const output = new SharedArrayBuffer(Words.window);
  term.reset();
  // A line handed over: the program no longer waits.
  LineMode.start(term, control, new Uint8Array(shared), new Uint8Array(output), () => {
    app.reading = false;
  });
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
  worker.postMessage({ program: chooser.value, control: control.buffer, mailbox: shared,
    output });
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
