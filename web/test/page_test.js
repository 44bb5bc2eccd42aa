// SPDX-License-Identifier: MIT
// One program on the page, in headless Chromium: each case types its keys
// into the page's terminal and into the same program built for this
// machine at a Linux terminal (terminal.py), and the two screens must be
// the same, but for the report (in the page's box) and the page's status
// line. Every run is on one page, one after the other.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { serve, launch, atLinuxTerminal } = require("./browser.js");

const Program = process.env.PROGRAM;
const Family = process.env.FAMILY;
const Report = /^Runtime error (\d+) at [0-9A-F]{4}:[0-9A-F]{4}\.$/;
const Enter = "\r";
const Backspace = "\x7f";
const CtrlC = "\x03";
const CtrlD = "\x04";
const CtrlU = "\x15";
const CtrlW = "\x17";
// A line longer than the mailbox the page hands lines over in.
const Long = 70000;

// The family's cases (tests/families/<family>.json): the keys of each case in
// groups, each group typed once the program waits for input, and the run's
// status; the ordinary dialogue's answers; the text pasted.
const CasesFile = `tests/families/${Family}.json`;
let Cases;
try {
  Cases = JSON.parse(fs.readFileSync(path.join(__dirname, "..", "..", CasesFile), "utf8"));
} catch (error) {
  throw new Error(`${CasesFile}: ${error.message}: the cases of the family ${Family}, of ${Program}`);
}
// Member name of an object of the file, which must be there.
function member(object, name, where) {
  if (object === null || typeof object !== "object" || !(name in object)) {
    throw new Error(`${CasesFile}: no member ${where}${name}, of the family ${Family}, of ${Program}`);
  }
  return object[name];
}
const Dialogue = member(Cases, "dialogue", "");
member(Dialogue, "steps", "dialogue.");
member(Dialogue, "result", "dialogue.");
const Page = member(Cases, "page", "");
member(Page, "cases", "page.");
member(Page, "paste", "page.");

let server;
let browser;
let page;

before(async () => {
  server = await serve("python3", [process.env.SERVER, "0", process.env.SITE]);
  browser = await launch();
  page = await browser.newPage();
  page.setDefaultTimeout(60000);
  await page.goto(server.url);
  await page.waitForFunction(() => typeof app === "object");
});

after(async () => {
  await browser?.close();
  server?.stop();
});

// The screen and status of the program built for this machine at a terminal.
function atTerminal(keys, columns = undefined) {
  return atLinuxTerminal(path.join(process.env.NATIVE, Program, Program), keys, columns);
}

// Screens equal; a long one is shown around its first difference only.
function sameScreen(actual, expected) {
  if (actual === expected || Math.max(actual.length, expected.length) < 2000) {
    return assert.equal(actual, expected);
  }
  let at = 0;
  while (actual[at] === expected[at]) {
    ++at;
  }
  const around = (text) => JSON.stringify(text.slice(Math.max(0, at - 100), at + 100));
  assert.fail(`the screens differ at ${at} of ${actual.length} and ${expected.length}:\n` +
    `${around(actual)}\n${around(expected)}`);
}

async function start() {
  // What a failed test left running ends first.
  await page.evaluate(() => {
    if (app.report !== null) {
      document.getElementById("report").close();
    } else if (app.running) {
      LineMode.typed("\x03");
    }
  });
  await page.waitForFunction(() => !app.running);
  await page.select("#program", Program);
  await page.click("#run");
  await page.waitForFunction(() => app.running);
}

async function press(key) {
  switch (key) {
    case Enter:
      return page.keyboard.press("Enter");
    case Backspace:
      return page.keyboard.press("Backspace");
    case "\t":
      return page.keyboard.press("Tab");
    default:
      if (key.charCodeAt(0) < 32) {
        await page.keyboard.down("Control");
        await page.keyboard.press(String.fromCharCode(key.charCodeAt(0) + 96));
        return page.keyboard.up("Control");
      }
      return page.keyboard.type(key);
  }
}

// Pastes Text into the terminal, as the browser does from the clipboard.
function paste(text) {
  return page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    document.querySelector(".xterm-helper-textarea").dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Waits until the program waits for input, has ended or shows its box.
function settled() {
  return page.waitForFunction(() => app.reading || app.status !== null || app.report !== null);
}

// Types each group of keys once the program waits; Pasted pastes them.
async function type(keys, pasted = false) {
  for (const group of keys) {
    await settled();
    if (!(await page.evaluate(() => app.reading))) {
      break;
    }
    if (pasted) {
      await paste(group.replaceAll(Enter, "\n"));
    } else {
      for (const key of group) {
        await press(key);
      }
    }
  }
}

// After the box is closed (by Enter or Escape) the program ends with its
// number; until then it waits behind the box: woken, it waits again (the
// one agent Atomics.notify finds waiting). Keys pressed after the close go
// nowhere, those of a hasty person included.
async function closeBox(key) {
  await page.waitForFunction(() => app.report !== null);
  const box = await page.evaluate(() => ({
    text: document.getElementById("report-text").textContent,
    title: document.getElementById("report-title").textContent,
    open: document.getElementById("report").open,
    modal: document.getElementById("report").matches(":modal"),
    button: document.querySelector("#report button").textContent,
  }));
  await page.waitForFunction(() => Atomics.notify(control, Words.wake) === 1 ||
    app.status !== null, { timeout: 20000 });
  const waited = await page.evaluate(() => app.status === null && app.running);
  await page.keyboard.press(key);
  // Not Enter: at the end the focus is on Run, which Enter presses.
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press("1");
  }
  return { ...box, waited };
}

for (const [index, c] of Page.cases.entries()) {
  test(`${Program}: ${c.name}`, async () => {
    const native = atTerminal(c.keys);
    assert.equal(native.status, c.status, `at the terminal:\n${native.screen}`);
    await start();
    await type(c.keys);
    let shown = native.screen;
    let statusLine = `[exit status ${c.status}]`;
    if (c.status === 100 || c.status === 106) {
      const box = await closeBox(index % 2 === 0 ? "Enter" : "Escape");
      const lines = shown.split("\n");
      const report = lines.pop();
      assert.match(report, Report);
      assert.deepEqual(box, { text: report, title: "Error", open: true, modal: true, button: "OK",
        waited: true });
      shown = lines.join("\n");
      // The status line keeps the report once its box is closed.
      statusLine = `[exit status ${c.status}: ${report}]`;
    }
    await page.waitForFunction(() => app.status !== null, { timeout: 30000 });
    const status = await page.evaluate(() => app.status);
    const screen = await page.evaluate(() => app.screen());
    assert.equal(status, c.status);
    const expected = `${shown === "" ? "" : `${shown}\n`}${statusLine}`;
    assert.equal(screen, expected);
  });
}

// A line longer than the mailbox, pasted: blanks within it or after its
// number. A Linux terminal's line holds 4095 characters: there it is typed
// short, and the page shows it whole (its rows full of blanks).
if (Page.longLine) {
  test(`${Program}: a line longer than the mailbox`, async () => {
    const { before, after } = Page.longLine;
    const native = atTerminal([`${before} ${after}${Enter}`]);
    assert.equal(native.status, 0, native.screen);
    await start();
    await type([`${before}${" ".repeat(Long)}${after}${Enter}`], true);
    await page.waitForFunction(() => app.status !== null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => app.status), 0);
    const screen = (await page.evaluate(() => app.screen())).replace(/ +$/gm, "");
    const line = `${before}${" ".repeat(after === "" ? 0 : Long)}${after}`;
    sameScreen(screen, `${native.screen.replace(`${before} ${after}`, line)}\n[exit status 0]`);
  });
}

// The family's ordinary dialogue, typed answer by answer, shows each
// prompt, the answers as typed and the result.
test(`${Program}: the ordinary dialogue`, async () => {
  await start();
  await type(Dialogue.steps.map((step) => step.answer.replace(/\n$/, Enter)));
  await page.waitForFunction(() => app.status !== null);
  assert.equal(await page.evaluate(() => app.status), 0);
  const shown = Dialogue.steps.map((step) => step.prompt + step.answer).join("") + Dialogue.result;
  assert.equal(await page.evaluate(() => app.screen()),
    `${shown.replace(/\n$/, "")}\n[exit status 0]`);
});

// Backspace at the start of a wrapped row erases the character on the row
// above and puts the cursor there. At 40 columns: lines (the prompt
// included) just short of, as long as and past one and two rows, with one
// and two Backspaces; the page shows the line the program then takes, as
// does a Linux terminal whose rows follow the same rule.
const Columns = 40;
for (const length of [39, 40, 41, 80, 81]) {
  for (const erased of [1, 2]) {
    test(`${Program}: ${erased} Backspace at the end of a line of ${length} at ${Columns} columns`,
      async () => {
        await page.evaluate((columns) => term.resize(columns, 24), Columns);
        try {
          await start();
          await settled();
          const prompt = (await page.evaluate(() => app.screen())).split("\n").pop()
            .padEnd(await page.evaluate(() => term.buffer.active.cursorX));
          const typed = length - prompt.length;
          const keys = [`${"0".repeat(typed)}${Backspace.repeat(erased)}${Enter}`, CtrlC];
          const native = atTerminal(keys, Columns);
          assert.equal(native.screen.split("\n")[0],
            prompt + "0".repeat(Math.max(0, typed - erased)));
          assert.ok(native.status === 0 || native.status === 255, native.screen);
          await type(keys);
          await page.waitForFunction(() => app.status !== null, { timeout: 30000 });
          assert.equal(await page.evaluate(() => app.screen()),
            `${native.screen}\n[exit status ${native.status}]`);
        } finally {
          await page.evaluate(() => term.resize(80, 24));
        }
      });
  }
}

// Pasted C1 characters are echoed as ^[ and a letter: they neither erase
// the screen nor make the widget answer into the line, which holds only
// what was pasted.
test(`${Program}: C1 characters pasted are shown, not obeyed`, async () => {
  const pasted = "\u009b2J\u009b6n";
  await start();
  await settled();
  const before = (await page.evaluate(() => app.screen()))
    .padEnd(await page.evaluate(() => app.screen().lastIndexOf("\n") + 1 + term.buffer.active.cursorX));
  await paste(pasted);
  // An answer of the widget would come while it takes the echo: twice
  // all shown leaves it time to come and be shown.
  for (let i = 0; i < 2; ++i) {
    await page.evaluate(() => new Promise((resolve) => LineMode.whenShown(resolve)));
  }
  assert.equal(await page.evaluate(() => app.screen()), `${before}^[[2J^[[6n`);
  await press(Enter);
  await page.waitForFunction(() => app.report !== null || app.status !== null);
  assert.equal(await page.evaluate(() => LineMode.handed()),
    new TextEncoder().encode(`${pasted}\n`).length);
  if (await page.evaluate(() => app.report !== null)) {
    await page.keyboard.press("Escape");
  }
  await page.waitForFunction(() => app.status !== null, { timeout: 30000 });
});

// A paste of 10 MB is typed a piece at a time: the program gets every byte
// of it, and Ctrl+C pressed during one ends the program before the page
// has typed it all.
const Big = 10 * 1024 * 1024;
test(`${Program}: a 10 MB paste`, async () => {
  const native = atTerminal([Page.paste.replaceAll("\n", Enter)]);
  const answers = Page.paste.replace("\n", `${" ".repeat(Big)}\n`);
  await start();
  await settled();
  await paste(answers);
  await page.waitForFunction(() => app.status !== null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => app.status), 0);
  assert.equal(await page.evaluate(() => LineMode.handed()), answers.length);
  const screen = (await page.evaluate(() => app.screen())).replace(/ +$/gm, "").trimEnd();
  const after = native.screen.split("\n").slice(1).join("\n");
  assert.ok(screen.endsWith(`${after}\n[exit status 0]`), JSON.stringify(screen.slice(-300)));

  await start();
  await settled();
  const block = " ".repeat(Big);
  await paste(block);
  await press(CtrlC);
  await page.waitForFunction(() => app.status !== null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => app.status), 255);
  assert.ok(await page.evaluate((length) => LineMode.taken() < length, block.length));
});

// A paste's line ends are Enter, "\r\n" once, also where a piece the page
// types at a time ends between its two halves (a piece is 65536
// characters: the first line is as long as that, its "\r" included). The
// program gets each line once and ends as at the terminal. Where the echo
// of the later answers falls among the output depends on how fast each
// side takes them, there as on the page (after a first line a piece long,
// the rest comes in the next piece): it is left out.
const PieceLength = 65536;
for (const [name, first] of [["CR LF line ends", ""],
  ["CR LF across a piece's end", " ".repeat(PieceLength - 1 - Page.paste.indexOf("\n"))]]) {
  test(`${Program}: a paste with ${name}`, async () => {
    const native = atTerminal([Page.paste.replaceAll("\n", Enter)]);
    const answers = Page.paste.replace("\n", `${first}\n`).replaceAll("\n", "\r\n");
    await start();
    await settled();
    await paste(answers);
    await page.waitForFunction(() => app.status !== null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => app.status), native.status);
    assert.equal(await page.evaluate(() => LineMode.handed()),
      answers.length - Page.paste.split("\n").length + 1);
    const later = Page.paste.split("\n").slice(1, -1);
    const unechoed = (text) => later.reduce((rest, answer) => rest.replaceAll(`${answer}\n`, ""), text);
    const screen = unechoed((await page.evaluate(() => app.screen())).replace(/ +$/gm, ""));
    const after = unechoed(`${native.screen.split("\n").slice(1).join("\n")}\n[exit status ${native.status}]`);
    assert.ok(screen.endsWith(after), JSON.stringify(screen.slice(-300)));
  });
}

// Pasted text is typed: the same as typing it all at once.
test(`${Program}: paste types the text`, async () => {
  const native = atTerminal([Page.paste.replaceAll("\n", Enter)]);
  await start();
  await settled();
  await paste(Page.paste);
  await page.waitForFunction(() => app.status !== null);
  assert.equal(await page.evaluate(() => app.status), 0);
  assert.equal(await page.evaluate(() => app.screen()), `${native.screen}\n[exit status 0]`);
});

// Ctrl+C with text selected copies it and the program goes on.
test(`${Program}: Ctrl+C with a selection copies`, async () => {
  await start();
  await settled();
  await page.evaluate(() => {
    window.copied = null;
    window.addEventListener("copy", (event) => {
      window.copied = event.clipboardData.getData("text/plain");
    }, { once: true });
    term.selectAll();
  });
  const prompt = await page.evaluate(() => app.screen());
  await press(CtrlC);
  await page.waitForFunction(() => window.copied !== null);
  assert.equal((await page.evaluate(() => window.copied)).trimEnd(), prompt);
  await page.evaluate(() => term.clearSelection());
  await type(Dialogue.steps.map((step) => step.answer.replace(/\n$/, Enter)));
  await page.waitForFunction(() => app.status !== null);
  assert.equal(await page.evaluate(() => app.status), 0);
  assert.doesNotMatch(await page.evaluate(() => app.screen()), /\^C/);
});

// The program's output comes to the page through a ring as large as the
// window. A block of refused answers, pasted: its echo, then the question
// again for each, more than two windows of it, then Ctrl+C. The rows the
// terminal keeps are exactly the last rows of all that, wrapped at its
// width: the question repeats, but a piece of the ring lost, doubled or
// read from the wrong place would move where the rows after it break.
if (Page.busy) {
  test(`${Program}: output many windows long`, async () => {
    await start();
    await settled();
    const question = await page.evaluate(() => app.screen());
    const times = Math.ceil(2.5 * (await page.evaluate(() => Words.window)) / question.length);
    await paste(Page.busy.refused.repeat(times));
    await page.waitForFunction((length) => LineMode.taken() === length && app.reading,
      { timeout: 60000 }, Page.busy.refused.length * times);
    await press(CtrlC);
    await page.waitForFunction(() => app.status !== null);
    const { rows, columns } = await page.evaluate(() => {
      const buffer = term.buffer.active;
      const kept = [];
      for (let y = 0; y < buffer.length; ++y) {
        kept.push(buffer.getLine(y).translateToString(true));
      }
      while (kept.length > 0 && kept[kept.length - 1] === "") {
        kept.pop();
      }
      return { rows: kept, columns: term.cols };
    });
    const all = `${question}${Page.busy.refused.repeat(times)}${question.repeat(times)}` +
      "^C\n[exit status 255]";
    const expected = [];
    for (const line of all.split("\n")) {
      for (let at = 0; at === 0 || at < line.length; at += columns) {
        expected.push(line.slice(at, at + columns));
      }
    }
    assert.ok(rows.length > 2 * (await page.evaluate(() => term.rows)), `${rows.length} rows kept`);
    assert.deepEqual(rows, expected.slice(-rows.length));
  });
}

// A long pasted block of refused months keeps the program busy; Ctrl+C
// ends it there, before the month after the block is read. No key is
// pressed before it: the output goes on past the window by itself. The
// write Ctrl+C finds waiting for room finishes (the program then ends on a
// line end of its own, after ^C); the page drops what it had not shown.
if (Page.busy) {
  test(`${Program}: Ctrl+C while busy`, async () => {
    const busy = Page.busy;
    await start();
    await settled();
    await paste(busy.refused.repeat(busy.times) + busy.last);
    await page.waitForFunction((shown) => Atomics.load(control, Words.shown) > shown,
      { timeout: 30000 }, busy.shownBeforeCtrlC);
    await press(CtrlC);
    await page.waitForFunction(() => app.status !== null);
    assert.equal(await page.evaluate(() => app.status), 255);
    const screen = await page.evaluate(() => app.screen());
    assert.equal(screen.includes(busy.neverShown), false, `${busy.neverShown} is shown`);
    assert.ok(screen.endsWith("^C\n[exit status 255]"), `the screen ends ${screen.slice(-200)}`);
    // The program's own line end ("\n"): the page's would be "\r\n".
    assert.match(await page.evaluate(() => LineMode.tail()), /\^C\n\[exit status 255\]\r\n$/);
  });
}
