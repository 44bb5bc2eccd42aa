// SPDX-License-Identifier: MIT
// One program on the page, in headless Chromium: each case types its keys
// into the page's terminal and into the same program built for this
// machine at a Linux terminal (terminal.py), and the two screens must be
// the same, but for the report (in the page's box) and the page's status
// line. Every run is on one page, one after the other.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const path = require("node:path");
const { serve, launch } = require("./browser.js");

const Program = process.env.PROGRAM;
const Family = process.env.FAMILY;
const Report = /^Runtime error (\d+) at [0-9A-F]{4}:[0-9A-F]{4}\.$/;
const Enter = "\r";
const Backspace = "\x7f";
const CtrlC = "\x03";
const CtrlD = "\x04";
const CtrlU = "\x15";
const CtrlW = "\x17";
const CtrlA = "\x01";
// A line longer than the mailbox the page hands lines over in.
const Long = 70000;

// The keys of each case in groups: each group is typed once the program
// waits for input. Status is the run's.
const Cases = {
  vacation: [
    {
      name: "refused answers and Backspace, never into the prompt",
      keys: [`${Backspace}${Backspace}13${Enter}`, `4${Backspace}3${Enter}`, `32${Enter}`,
        `12${Enter}`, `5${Backspace}${Backspace}55${Backspace}${Enter}`],
      status: 0,
    },
    { name: "a bad number", keys: [`3${Enter}`, `1${Backspace}x${Enter}`], status: 106 },
    { name: "Ctrl+D at a prompt", keys: [CtrlD], status: 100 },
    { name: "Ctrl+D at a later prompt", keys: [`2${Enter}`, CtrlD], status: 100 },
    { name: "Ctrl+C at a prompt", keys: [CtrlC], status: 255 },
    { name: "Ctrl+C after an answer typed", keys: [`3${Enter}`, "1", CtrlC], status: 255 },
    { name: "Ctrl+D within a line hands it over", keys: [`1${CtrlD}1${Enter}`, `4${CtrlD}${Enter}`,
      `1${CtrlD}0${Enter}`], status: 0 },
  ],
  sportpick: [
    { name: "Backspace", keys: [`-${Backspace}2x${Backspace}5${Enter}`], status: 0 },
    { name: "a bad number", keys: [`1${Backspace}${Backspace}x${Enter}`], status: 106 },
    { name: "Ctrl+D at the prompt", keys: [CtrlD], status: 100 },
    { name: "Ctrl+C at the prompt", keys: [CtrlC], status: 255 },
    { name: "Ctrl+C after a number typed", keys: ["2", CtrlC], status: 255 },
    { name: "Ctrl+U", keys: [`${CtrlU}12${CtrlU}25${Enter}`], status: 0 },
    { name: "tabs taken back", keys: [`\t2\t${Backspace}${Backspace}5${Enter}`], status: 0 },
    { name: "the coldest answer", keys: [`-32727${Enter}`], status: 0 },
    { name: "Ctrl+D within a line hands it over", keys: [`2${CtrlD}5${Enter}`], status: 0 },
    { name: "an erased control character", keys: [`${CtrlA}${Backspace}2${CtrlA}${Backspace}5${Enter}`],
      status: 0 },
    { name: "a line longer than the mailbox", keys: [`25${" ".repeat(Long)}${Enter}`], status: 0,
      native: [`25${Enter}`], pasted: true },
  ],
  twonumbers: [
    { name: "Backspace", keys: [`7 ${Backspace}${Backspace}3  9${Backspace}8${Enter}`], status: 0 },
    { name: "two lines", keys: [`3${Enter}`, `7${Enter}`], status: 0 },
    { name: "Ctrl+W", keys: [`3 -5${CtrlW}${CtrlW}7 9${CtrlW} 8${Enter}`], status: 0 },
    { name: "a tab between", keys: [`3\t\t${Backspace}7${Enter}`], status: 0 },
    { name: "a bad second number", keys: [`12 x${Enter}`], status: 106 },
    { name: "Ctrl+D after the first number", keys: [`12${Enter}`, CtrlD], status: 100 },
    { name: "Ctrl+C at the prompt", keys: [CtrlC], status: 255 },
    { name: "Ctrl+C within the answer", keys: ["1 2", CtrlC], status: 255 },
    { name: "Ctrl+D within a line hands it over", keys: [`2${CtrlD}5 3${CtrlD}${Enter}`],
      status: 0 },
    { name: "an erased control character", keys: [`2${CtrlA}${Backspace} 3${Enter}`], status: 0 },
    { name: "a line longer than the mailbox", keys: [`2${" ".repeat(Long)}3${Enter}`], status: 0,
      native: [`2 3${Enter}`], pasted: true },
  ],
}[Family];
if (!Cases) {
  throw new Error(`web/test/page_test.js: the table Cases has no row of the family ${Family}, of ${Program}`);
}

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
  const program = path.join(process.env.NATIVE, Program, Program);
  const width = columns === undefined ? [] : ["--columns", String(columns)];
  return JSON.parse(execFileSync("python3", [path.join(__dirname, "terminal.py"), ...width,
    program, JSON.stringify(keys)], { encoding: "utf8", timeout: 120000 }));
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
// nowhere, the Enters of a hasty person included.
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
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press("Enter");
  }
  return { ...box, waited };
}

for (const [index, c] of Cases.entries()) {
  test(`${Program}: ${c.name}`, async () => {
    const native = atTerminal(c.native ?? c.keys);
    assert.equal(native.status, c.status, `at the terminal:\n${native.screen}`);
    await start();
    await type(c.keys, c.pasted);
    // A Linux terminal's line holds 4095 characters: there the long line is
    // typed short, and the page shows it whole (its rows full of blanks).
    const trimmed = (text) => text.replace(/ +$/gm, "");
    let shown = c.native === undefined ? native.screen :
      native.screen.replace(c.native[0].slice(0, -1), trimmed(c.keys[0].slice(0, -1)));
    if (c.status === 100 || c.status === 106) {
      const box = await closeBox(index % 2 === 0 ? "Enter" : "Escape");
      const lines = shown.split("\n");
      const report = lines.pop();
      assert.match(report, Report);
      assert.deepEqual(box, { text: report, title: "Error", open: true, modal: true, button: "OK",
        waited: true });
      shown = lines.join("\n");
    }
    await page.waitForFunction(() => app.status !== null, { timeout: 30000 });
    const status = await page.evaluate(() => app.status);
    const whole = await page.evaluate(() => app.screen());
    const screen = c.native === undefined ? whole : trimmed(whole);
    assert.equal(status, c.status);
    const expected = `${shown === "" ? "" : `${shown}\n`}[exit status ${c.status}]`;
    sameScreen(screen, expected);
  });
}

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
  const [first, ...rest] = { vacation: ["3", "15", "10"], sportpick: ["25"],
    twonumbers: ["3 7"] }[Family];
  const native = atTerminal([[first, ...rest].join(Enter) + Enter]);
  const answers = [first + " ".repeat(Big), ...rest].join("\n") + "\n";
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

// Pasted text is typed: the same as typing it all at once.
test(`${Program}: paste types the text`, async () => {
  const answers = { vacation: "3\n15\n10\n", sportpick: "25\n", twonumbers: "3\n7\n" }[Family];
  const native = atTerminal([answers.replaceAll("\n", Enter)]);
  await start();
  await settled();
  await paste(answers);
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
  const answers = { vacation: ["3", "15", "10"], sportpick: ["25"], twonumbers: ["3 7"] }[Family];
  await type(answers.map((answer) => answer + Enter));
  await page.waitForFunction(() => app.status !== null);
  assert.equal(await page.evaluate(() => app.status), 0);
  assert.doesNotMatch(await page.evaluate(() => app.screen()), /\^C/);
});

// A long pasted block of refused months keeps the program busy; Ctrl+C
// ends it there, before the month after the block is read. No key is
// pressed before it: the output goes on past the window by itself. The
// write Ctrl+C finds waiting for room finishes (the program then ends on a
// line end of its own, after ^C); the page drops what it had not shown.
if (Family === "vacation") {
  test(`${Program}: Ctrl+C while busy`, async () => {
    await start();
    await settled();
    await paste("13\n".repeat(100000) + "3\n");
    await page.waitForFunction(() => Atomics.load(control, Words.shown) > 8 * Words.window,
      { timeout: 30000 });
    await press(CtrlC);
    await page.waitForFunction(() => app.status !== null);
    assert.equal(await page.evaluate(() => app.status), 255);
    const screen = await page.evaluate(() => app.screen());
    assert.ok(!screen.includes("On which day?"), "the month after the block was read");
    assert.ok(screen.endsWith("^C\n[exit status 255]"), `the screen ends ${screen.slice(-200)}`);
    // The program's own line end ("\n"): the page's would be "\r\n".
    assert.match(await page.evaluate(() => LineMode.tail()), /\^C\n\[exit status 255\]\r\n$/);
  });
}
