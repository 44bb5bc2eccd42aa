// SPDX-License-Identifier: MIT
// The page for a screen reader and the keyboard alone: the accessibility
// checks in four states, what a screen reader is given of a dialogue, a
// whole dialogue by keyboard and back to the controls, the key that
// leaves the terminal, and the focus shown on every control.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { serve, launch } = require("./browser.js");
const { open, atTerminal, start, settled, answer } = require("./dialogue.js");

const Rules = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"];
const Answers = ["3", "15", "10"];

let server;
let browser;
let page;

before(async () => {
  server = await serve("python3", [process.env.SERVER, "0", process.env.SITE]);
  browser = await launch();
  page = await open(browser, server.url);
});

after(async () => {
  await browser?.close();
  server?.stop();
});

async function violations() {
  if (!(await page.evaluate(() => typeof axe === "object"))) {
    await page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
  }
  return page.evaluate(async (tags) => {
    const result = await axe.run(document, { runOnly: { type: "tag", values: tags } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`);
  }, Rules);
}

test("no violation loaded, at a prompt, with the box open and ended", async () => {
  assert.deepEqual(await violations(), [], "loaded");
  await start(page);
  await settled(page);
  assert.deepEqual(await violations(), [], "at a prompt");
  await page.keyboard.type("x");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => app.report !== null);
  assert.deepEqual(await violations(), [], "the box open");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => app.status !== null);
  assert.deepEqual(await violations(), [], "ended");
});

// Every name and text in the page's accessibility tree.
async function heard() {
  const texts = [];
  const walk = (node) => {
    texts.push(node.name ?? "");
    for (const child of node.children ?? []) {
      walk(child);
    }
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  return texts.join("\n");
}

test("the accessibility tree holds the question, then the result and status", async () => {
  const native = atTerminal(Answers.map((a) => `${a}\r`)).screen.split("\n");
  const question = native[0].slice(0, -Answers[0].length);
  await start(page);
  await settled(page);
  assert.ok((await heard()).includes(question), question);
  await answer(page, Answers);
  await page.waitForFunction(() => app.status !== null);
  const tree = await heard();
  assert.ok(tree.includes(native[native.length - 1]), tree);
  assert.ok(tree.includes("[exit status 0]"), tree);
});

// What the transcript is given, entry by entry, over a whole dialogue:
// each question once as it is asked, each answer once as it was typed,
// the result and the status line once. Keys are typed per answer; the
// transcript is the native screen's lines, each answer's line split at
// where its answer begins.
const Dialogues = [
  { name: "answered", keys: ["4\x7f3", "15", "10"], answers: ["3", "15", "10"], status: "[exit status 0]" },
  { name: "a bad number", keys: ["3", "1x"], answers: ["3", "1x"], status: /^\[exit status 106: Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.\]$/ },
];

for (const d of Dialogues) {
  test(`the transcript of a dialogue, ${d.name}: each line once`, async () => {
    const native = atTerminal(d.keys.map((k) => `${k}\r`)).screen.split("\n");
    const expected = [];
    let answered = 0;
    for (const line of native) {
      const given = d.answers[answered];
      if (given !== undefined && line.endsWith(given) && line !== given) {
        expected.push(line.slice(0, -given.length), given);
        ++answered;
      } else if (!/^Runtime error/.test(line)) {
        expected.push(line);
      }
    }
    await page.waitForFunction(() => !app.running);
    await page.evaluate(() => {
      window.entries = [];
      window.observer?.disconnect();
      window.observer = new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) {
            window.entries.push(node.textContent);
          }
        }
      });
      window.observer.observe(document.getElementById("transcript"), { childList: true,
        subtree: true, characterData: true });
    });
    await start(page);
    for (const keys of d.keys) {
      if (!(await settled(page))) {
        break;
      }
      for (const key of keys) {
        await page.keyboard.press(key === "\x7f" ? "Backspace" : key);
      }
      await page.keyboard.press("Enter");
    }
    if (!(await settled(page)) && (await page.evaluate(() => app.report !== null))) {
      await page.keyboard.press("Escape");
    }
    await page.waitForFunction(() => app.status !== null);
    const entries = await page.evaluate(() => window.entries);
    const status = entries.pop();
    assert.deepEqual(entries, expected);
    if (typeof d.status === "string") {
      assert.equal(status, d.status);
    } else {
      assert.match(status, d.status);
    }
  });
}

async function focused() {
  return page.evaluate(() => {
    const element = document.activeElement;
    return element.closest("#terminal") ? "terminal" : element.id || element.textContent;
  });
}

// Presses Tab (Shift+Tab when Back) until the focus is on Target, at most
// a dozen times.
async function tabTo(target, back = false) {
  for (let i = 0; i < 12 && (await focused()) !== target; ++i) {
    if (back) {
      await page.keyboard.down("Shift");
    }
    await page.keyboard.press("Tab");
    if (back) {
      await page.keyboard.up("Shift");
    }
  }
  assert.equal(await focused(), target);
}

test("keyboard only: a whole dialogue, and back to the controls", async () => {
  const native = atTerminal(Answers.map((a) => `${a}\r`));
  await page.reload();
  await page.waitForFunction(() => typeof app === "object" &&
    !document.getElementById("run").disabled);
  await tabTo("program");
  await page.keyboard.type(process.env.PROGRAM);
  assert.equal(await page.evaluate(() => chooser.value), process.env.PROGRAM);
  await tabTo("run");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => app.running);
  assert.equal(await focused(), "terminal");
  await answer(page, Answers);
  await page.waitForFunction(() => app.status !== null);
  assert.equal(await page.evaluate(() => app.screen()), `${native.screen}\n[exit status 0]`);
  assert.equal(await focused(), "run");
  await tabTo("program", true);
  // Once no program runs, Tab leaves the terminal too.
  await page.evaluate(() => term.focus());
  await page.keyboard.press("Tab");
  assert.notEqual(await focused(), "terminal");
});

test("Escape leaves the terminal while a program runs, and is not typed", async () => {
  const native = atTerminal(["3\r", "\x03"]);
  await start(page);
  await settled(page);
  // Tab belongs to the answer while a program runs.
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "terminal");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Escape");
  assert.equal(await focused(), "stop");
  assert.match(await page.evaluate(() => document.getElementById("leave").textContent),
    /Esc\b/);
  await tabTo("terminal", true);
  await page.keyboard.type("3");
  await page.keyboard.press("Enter");
  await settled(page);
  await page.keyboard.press("Escape");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => app.status !== null);
  assert.equal(await page.evaluate(() => app.status), 255);
  assert.equal(await page.evaluate(() => app.screen()), `${native.screen}\n[exit status 255]`);
  assert.equal(await focused(), "run");
});

test("every control shows where the focus is", async () => {
  await start(page);
  await settled(page);
  // The terminal first, then what Escape and Tab reach from it.
  const controls = ["terminal", "stop", "Ctrl+C", "Ctrl+D", "Enter"];
  for (const control of controls) {
    if (control === "stop") {
      await page.keyboard.press("Escape");
    }
    await tabTo(control);
    const outline = await page.evaluate(() => {
      const element = document.activeElement.closest("#terminal") ?? document.activeElement;
      const style = getComputedStyle(element);
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    assert.notEqual(outline.style, "none", control);
    assert.ok(outline.width >= 2, `${control}: ${outline.width}px`);
  }
  await tabTo("stop", true);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => app.status !== null);
  for (const control of ["run", "program"]) {
    await tabTo(control, true);
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, "none", control);
  }
});
