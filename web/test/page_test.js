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
const fs = require("node:fs");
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
    await page.waitForFunction(() => app.status !== null);
    const status = await page.evaluate(() => app.status);
    const screen = await page.evaluate(() => app.screen());
    assert.equal(status, c.status);
    const expected = `${shown === "" ? "" : `${shown}\n`}${statusLine}`;
    assert.equal(screen, expected);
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

// A long pasted block of refused months keeps the program busy; Ctrl+C
// ends it there, before the month after the block is read.
if (Page.busy) {
  test(`${Program}: Ctrl+C while busy`, async () => {
    const busy = Page.busy;
    await start();
    await settled();
    await paste(busy.refused.repeat(busy.times) + busy.last);
    // Some of the prompts for the block are on the screen.
    await page.waitForFunction((shown) => Atomics.load(control, Words.shown) > shown,
      {}, busy.shownBeforeCtrlC);
    await press(CtrlC);
    await page.waitForFunction(() => app.status !== null);
    assert.equal(await page.evaluate(() => app.status), 255);
    const screen = await page.evaluate(() => app.screen());
    assert.match(screen, /\^C/);
    assert.equal(screen.includes(busy.neverShown), false, `${busy.neverShown} is shown`);
    assert.match(screen, /\n\[exit status 255\]$/);
  });
}
