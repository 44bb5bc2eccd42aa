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
function atTerminal(keys) {
  const program = path.join(process.env.NATIVE, Program, Program);
  return JSON.parse(execFileSync("python3", [path.join(__dirname, "terminal.py"), program,
    JSON.stringify(keys)], { encoding: "utf8" }));
}

async function start() {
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
    case CtrlC:
    case CtrlD:
    case CtrlU:
    case CtrlW:
      await page.keyboard.down("Control");
      await page.keyboard.press(String.fromCharCode(key.charCodeAt(0) + 96));
      return page.keyboard.up("Control");
    case "\t":
      return page.keyboard.press("Tab");
    default:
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

async function type(keys) {
  for (const group of keys) {
    await settled();
    if (!(await page.evaluate(() => app.reading))) {
      break;
    }
    for (const key of group) {
      await press(key);
    }
  }
}

// After the box is closed (by Enter or Escape) the program ends with its
// number; until then it waits behind the box.
async function closeBox(key) {
  await page.waitForFunction(() => app.report !== null);
  const box = await page.evaluate(() => ({
    text: document.getElementById("report-text").textContent,
    title: document.getElementById("report-title").textContent,
    open: document.getElementById("report").open,
    modal: document.getElementById("report").matches(":modal"),
    button: document.querySelector("#report button").textContent,
  }));
  await new Promise((resolve) => setTimeout(resolve, 500));
  const waited = await page.evaluate(() => app.status === null && app.running);
  await page.keyboard.press(key);
  return { ...box, waited };
}

for (const [index, c] of Cases.entries()) {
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
    await page.waitForFunction(() => app.status !== null);
    const status = await page.evaluate(() => app.status);
    const screen = await page.evaluate(() => app.screen());
    assert.equal(status, c.status);
    const expected = `${shown === "" ? "" : `${shown}\n`}${statusLine}`;
    assert.equal(screen, expected);
  });
}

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
// ends it there, before the month after the block is read.
if (Family === "vacation") {
  test(`${Program}: Ctrl+C while busy`, async () => {
    await start();
    await settled();
    await paste("13\n".repeat(100000) + "3\n");
    // Some of the prompts for the block are on the screen.
    await page.waitForFunction(() => Atomics.load(control, Words.shown) > 40 * 100);
    await press(CtrlC);
    await page.waitForFunction(() => app.status !== null);
    assert.equal(await page.evaluate(() => app.status), 255);
    const screen = await page.evaluate(() => app.screen());
    assert.match(screen, /\^C/);
    assert.doesNotMatch(screen, /On which day\?/);
    assert.match(screen, /\n\[exit status 255\]$/);
  });
}
