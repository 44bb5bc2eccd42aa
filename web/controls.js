// SPDX-License-Identifier: MIT
// The page around the terminal: the transcript a screen reader hears, the
// key that leaves the terminal, the keys a touch keyboard lacks and Stop,
// the terminal's width, and what the page needs of its host. page.js tells
// it when a run starts, waits for input and ends.
"use strict";

const Controls = (() => {
  const LeaveKey = "Escape";
  const MinimumColumns = 20;
  const MaximumColumns = 80;
  const KeptLines = 50; // of the transcript; older ones go, unannounced

  const transcript = document.getElementById("transcript");
  const stopButton = document.getElementById("stop");
  const keyButtons = [...document.querySelectorAll("#keys button[data-key]")];
  const area = document.getElementById("terminal");

  // The transcript: each line as the terminal shows it, once, when it is
  // complete; the line the cursor is on (a question, the answer typed so
  // far) when the program waits for input and at the end. A line the
  // transcript has spoken in part is continued from there, so the answer
  // after a question is heard once, as the typed characters were.
  let start = null; // marker at the first row of the line not yet done
  let scanned = 0; // rows of that line known to be there, not yet complete
  let spoken = 0; // characters of that line already in the transcript

  function rowsText(buffer, from, to) {
    let text = "";
    for (let y = from; y <= to; ++y) {
      text += buffer.getLine(y).translateToString(y === to);
    }
    return text;
  }

  function say(lines) {
    const fragment = document.createDocumentFragment();
    for (const text of lines.slice(-KeptLines)) {
      const entry = document.createElement("p");
      entry.textContent = text;
      fragment.append(entry);
    }
    transcript.append(fragment);
    while (transcript.childElementCount > KeptLines) {
      transcript.firstElementChild.remove();
    }
  }

  function flush(partial) {
    const buffer = term.buffer.active;
    const cursorRow = buffer.baseY + buffer.cursorY;
    let first = start === null || start.line < 0 ? 0 : start.line;
    scanned = Math.min(scanned, cursorRow - first);
    const lines = [];
    const add = (text) => {
      const rest = text.slice(spoken).trim();
      if (rest !== "") {
        lines.push(rest);
      }
    };
    for (let y = first + scanned; y < cursorRow; ++y) {
      if (buffer.getLine(y + 1).isWrapped) {
        ++scanned;
        continue;
      }
      add(rowsText(buffer, first, y));
      first = y + 1;
      scanned = 0;
      spoken = 0;
    }
    if (partial) {
      const text = rowsText(buffer, first, cursorRow).padEnd(
        (cursorRow - first) * term.cols + buffer.cursorX).slice(0,
        (cursorRow - first) * term.cols + buffer.cursorX);
      add(text);
      spoken = Math.max(spoken, text.length);
    }
    if (start === null || first !== start.line) {
      start?.dispose();
      start = term.registerMarker(first - cursorRow);
      scanned = Math.min(scanned, cursorRow - first);
    }
    if (lines.length > 0) {
      say(lines);
    }
  }

  // The columns that fit the terminal's container, at most 80: a program's
  // lines wrap there, as at a terminal of that width.
  function fit() {
    const viewport = area.querySelector(".xterm-viewport");
    const scrollbar = viewport ? viewport.offsetWidth - viewport.clientWidth : 0;
    const width = area.clientWidth - scrollbar;
    const screen = area.querySelector(".xterm-screen");
    const cell = screen.getBoundingClientRect().width / term.cols;
    let columns = Math.max(MinimumColumns,
      Math.min(MaximumColumns, Math.floor(width / cell)));
    term.resize(columns, term.rows);
    // The cell's width is measured, not computed: take one off while the
    // screen is still wider than the room.
    while (columns > MinimumColumns && screen.getBoundingClientRect().width > width) {
      term.resize(--columns, term.rows);
    }
  }

  function setRunning(running) {
    stopButton.disabled = !running;
    for (const button of keyButtons) {
      button.disabled = !running;
    }
    chooser.disabled = running;
    runButton.disabled = running;
  }

  // Each on-screen key goes where the key itself would: into the terminal's
  // input. Tapped while the terminal has the focus, it leaves it there, so
  // that a touch keyboard stays open.
  function attachKey(button, data) {
    let fromTerminal = false;
    button.addEventListener("pointerdown", () => {
      fromTerminal = area.contains(document.activeElement);
    });
    button.addEventListener("click", () => {
      term.input(data, true);
      if (fromTerminal && app.running) {
        term.focus();
      }
      fromTerminal = false;
    });
  }

  // Whether the terminal takes the key (xterm.js's custom key handler):
  // the leave key never, and once no program runs Tab leaves as on any
  // page.
  function takesKey(event) {
    if (event.key === LeaveKey) {
      if (event.type === "keydown") {
        event.preventDefault();
        (app.running ? stopButton : runButton).focus();
      }
      return false;
    }
    return app.running || event.key !== "Tab";
  }

  // A page served without the two headers that shared memory needs gets
  // them from the site's own service worker, which adds them to every
  // response of the site, and is loaded again once. A page from a file, a
  // browser without service workers or a worker that cannot be had shows
  // the notice; a load that the worker did not help does too, and the next
  // one tries again.
  async function isolate() {
    if (self.crossOriginIsolated) {
      return true;
    }
    if (!/^https?:$/.test(location.protocol) || !navigator.serviceWorker) {
      return false;
    }
    const Reloaded = "controls: loaded again for the headers";
    let reloaded;
    try {
      reloaded = sessionStorage.getItem(Reloaded) !== null;
      sessionStorage.removeItem(Reloaded);
    } catch {
      return false;
    }
    if (reloaded) {
      return false;
    }
    try {
      const registration = await navigator.serviceWorker.register("service-worker.js");
      const worker = registration.installing || registration.waiting || registration.active;
      const state = await new Promise((resolve) => {
        const check = () => {
          if (worker.state === "activated" || worker.state === "redundant") {
            resolve(worker.state);
          }
        };
        worker.addEventListener("statechange", check);
        check();
      });
      if (state !== "activated") {
        return false;
      }
      sessionStorage.setItem(Reloaded, "");
      location.reload();
      return new Promise(() => {});
    } catch {
      return false;
    }
  }

  function load() {
    for (const button of keyButtons) {
      attachKey(button, JSON.parse(`"${button.dataset.key}"`));
    }
    attachKey(stopButton, "\x03");
    // A screen reader names the leave key with the terminal's input.
    const input = area.querySelector("textarea");
    input.setAttribute("aria-describedby", "leave");
    term.onWriteParsed(() => flush(false));
    fit();
    new ResizeObserver(fit).observe(area);
    setRunning(false);
    runButton.disabled = true;
    chooser.disabled = true;
    isolate().then((isolated) => {
      if (isolated) {
        runButton.addEventListener("click", run);
        setRunning(false);
      } else {
        document.getElementById("isolation").hidden = false;
      }
    });
  }

  return {
    takesKey,
    load,
    // A run has started on a clear terminal.
    started() {
      start?.dispose();
      start = null;
      scanned = 0;
      spoken = 0;
      transcript.replaceChildren();
      setRunning(true);
    },
    // The program waits for input: the question is heard.
    waiting() {
      flush(true);
    },
    // The run is over and its last line shown: the controls are back and
    // the focus is on Run.
    ended() {
      flush(true);
      setRunning(false);
      runButton.focus();
    },
  };
})();
