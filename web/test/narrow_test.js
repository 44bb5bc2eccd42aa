// SPDX-License-Identifier: MIT
// The page on a phone: a 320 x 640 touch screen. No sideways scroll, a
// readable font, the terminal as wide as the screen with a program's
// lines wrapped there, and the on-screen keys and Stop doing what their
// keys do, checked against the same keys at a Linux terminal.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { onePage, atTerminal, start, settled, answer } = require("./dialogue.js");

const Width = 320;
const Height = 640;
const Answers = ["3", "15", "10"];
const Report = /^Runtime error \d+ at [0-9A-F]{4}:[0-9A-F]{4}\.$/;

const shared = onePage((p) => p.setViewport({
  width: Width, height: Height, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
}));

function layout() {
  return shared.page.evaluate(() => {
    const screen = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
    const stop = document.getElementById("stop").getBoundingClientRect();
    // The terminal's rows as drawn: a wrapped line's rows are full.
    const rows = [...document.querySelectorAll("#terminal .xterm-rows > div")]
      .map((row) => row.textContent.replaceAll("\u00a0", " "));
    return {
      scrollWidth: document.documentElement.scrollWidth,
      innerWidth,
      innerHeight,
      right: screen.right,
      cols: term.cols,
      fontSize: parseFloat(getComputedStyle(document.querySelector("#terminal .xterm-rows")).fontSize),
      stop: { top: stop.top, bottom: stop.bottom, right: stop.right },
      // Controls smaller than 24 x 24 px, a finger's least.
      small: [...document.querySelectorAll("button, select")].filter((control) => {
        const box = control.getBoundingClientRect();
        return control.checkVisibility() && (box.width < 24 || box.height < 24);
      }).map((control) => control.textContent.trim().slice(0, 20)),
      drawn: rows.join(""),
    };
  });
}

test("no sideways scroll, a readable font, the whole result on the screen", async () => {
  const native = atTerminal(Answers.map((a) => `${a}\r`));
  const result = native.screen.split("\n").pop();
  await start(shared.page);
  await answer(shared.page, Answers);
  await shared.page.waitForFunction(() => app.status !== null);
  const shown = await layout();
  assert.ok(shown.scrollWidth <= Width, `the page is ${shown.scrollWidth} px wide`);
  assert.ok(shown.right <= Width, `the terminal reaches ${shown.right} px`);
  assert.ok(shown.cols < 80 && result.length > shown.cols, `${shown.cols} columns`);
  assert.ok(shown.fontSize >= 14, `${shown.fontSize} px`);
  assert.deepEqual(shown.small, []);
  assert.ok(shown.drawn.includes(result), shown.drawn);
  assert.equal(await shared.page.evaluate(() => app.screen()), `${native.screen}\n[exit status 0]`);
  // Each row holds at most the columns: the result is wrapped there.
  const rows = await shared.page.evaluate(() => {
    const buffer = term.buffer.active;
    return Array.from({ length: buffer.length }, (_, y) => buffer.getLine(y).isWrapped);
  });
  assert.ok(rows.some((wrapped) => wrapped));
});

// Each case: what is typed on the touch keyboard and which on-screen key
// is tapped, in groups as the program waits; the same keys at a terminal.
const Cases = [
  { name: "Ctrl+C at a prompt", steps: [[{ tap: "Ctrl+C" }]], keys: ["\x03"], status: 255 },
  { name: "Stop with an answer typed", steps: [["1", { tap: "Stop" }]], keys: ["1\x03"],
    status: 255 },
  { name: "Enter, then Ctrl+D at a line start", steps: [["3", { tap: "Enter" }],
    [{ tap: "Ctrl+D" }]], keys: ["3\r", "\x04"], status: 100 },
];

async function tap(name) {
  const button = await shared.page.evaluateHandle((label) => [...document.querySelectorAll("#keys button")]
    .find((b) => b.textContent === label), name);
  await button.tap();
}

for (const c of Cases) {
  test(`the on-screen keys: ${c.name}`, async () => {
    const native = atTerminal(c.keys);
    assert.equal(native.status, c.status);
    await start(shared.page);
    for (const group of c.steps) {
      assert.equal(await settled(shared.page), true);
      // Stop stays in view wherever the page is scrolled.
      for (const y of [0, 10000]) {
        await shared.page.evaluate((to) => scrollTo(0, to), y);
        const { stop, innerHeight } = await layout();
        assert.ok(stop.top >= 0 && stop.bottom <= innerHeight && stop.right <= Width,
          JSON.stringify(stop));
      }
      for (const step of group) {
        if (typeof step === "string") {
          await shared.page.keyboard.type(step);
        } else {
          await tap(step.tap);
          // The touch keyboard stays: the focus is the terminal's once the
          // tap's click is handled, which the browser may dispatch after the
          // tap returns.
          if (step.tap !== "Stop" && step.tap !== "Ctrl+C") {
            await shared.page.waitForFunction(() => !!document.activeElement.closest("#terminal"));
          }
        }
      }
    }
    let shown = native.screen;
    let statusLine = `[exit status ${c.status}]`;
    if (c.status === 100) {
      await shared.page.waitForFunction(() => app.report !== null);
      const lines = shown.split("\n");
      const report = lines.pop();
      assert.match(report, Report);
      shown = lines.join("\n");
      statusLine = `[exit status ${c.status}: ${report}]`;
      await (await shared.page.$("#report button")).tap();
    }
    await shared.page.waitForFunction(() => app.status !== null);
    assert.equal(await shared.page.evaluate(() => app.status), c.status);
    assert.equal(await shared.page.evaluate(() => app.screen()), `${shown}\n${statusLine}`);
  });
}

// No control the keyboard moves the focus to is hidden whole, under the
// keys that stay in view or anything else (WCAG 2.4.11): each move starts
// from the page scrolled to its other end, so that the browser must bring
// the control into view. While a program runs: Escape to Stop, along the
// keys and back to the terminal; after its end: from Run to the chooser and
// on through the page.
test("the focus is never hidden whole", async () => {
  // Where the focus is not seen, if anywhere: sample points of the focused
  // control (of the terminal, for its input) on the screen, one of which
  // must show the control itself.
  const hidden = () => shared.page.evaluate(() => {
    const focused = document.activeElement;
    const control = focused.closest("#terminal") ?? focused;
    const box = control.getBoundingClientRect();
    const left = Math.max(0, box.left);
    const right = Math.min(innerWidth, box.right);
    const top = Math.max(0, box.top);
    const bottom = Math.min(innerHeight, box.bottom);
    for (let i = 0; i < 25; ++i) {
      const x = left + (right - left) * ((i % 5) + 0.5) / 5;
      const y = top + (bottom - top) * (Math.floor(i / 5) + 0.5) / 5;
      if (right > left && bottom > top && control.contains(document.elementFromPoint(x, y))) {
        return null;
      }
    }
    return control.id || control.textContent.trim().slice(0, 20) || control.tagName;
  });
  const moves = async (keys) => {
    for (const [index, key] of keys.entries()) {
      await shared.page.evaluate((end) => scrollTo(0, end), index % 2 === 0 ? 0 : 10000);
      const shifted = key.startsWith("Shift+");
      if (shifted) {
        await shared.page.keyboard.down("Shift");
      }
      await shared.page.keyboard.press(shifted ? key.slice("Shift+".length) : key);
      if (shifted) {
        await shared.page.keyboard.up("Shift");
      }
      assert.equal(await hidden(), null, `after ${keys.slice(0, index + 1).join(" ")}`);
    }
  };
  await start(shared.page);
  assert.equal(await settled(shared.page), true);
  await moves(["Escape", "Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]);
  assert.equal(await shared.page.evaluate(() => !!document.activeElement.closest("#terminal")), true);
  await shared.page.keyboard.press("Escape");
  await shared.page.keyboard.press("Enter"); // Stop
  await shared.page.waitForFunction(() => app.status !== null);
  await moves(["Shift+Tab", "Tab", "Tab", "Tab"]);
});
