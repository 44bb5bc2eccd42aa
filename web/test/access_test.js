// SPDX-License-Identifier: MIT
// The page for a screen reader and the keyboard alone: the accessibility
// checks in four states, what a screen reader is given of a dialogue, a
// whole dialogue by keyboard and back to the controls, the key that
// leaves the terminal, and the focus shown on every control.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { onePage, atTerminal, start, settled, answer } = require("./dialogue.js");

const Rules = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"];
const Answers = ["3", "15", "10"];

const shared = onePage();

async function violations() {
  if (!(await shared.page.evaluate(() => typeof axe === "object"))) {
    await shared.page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
  }
  return shared.page.evaluate(async (tags) => {
    const result = await axe.run(document, { runOnly: { type: "tag", values: tags } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`);
  }, Rules);
}

test("no violation loaded, at a prompt, with the box open and ended", async () => {
  assert.deepEqual(await violations(), [], "loaded");
  await start(shared.page);
  await settled(shared.page);
  assert.deepEqual(await violations(), [], "at a prompt");
  await shared.page.keyboard.type("x");
  await shared.page.keyboard.press("Enter");
  await shared.page.waitForFunction(() => app.report !== null);
  assert.deepEqual(await violations(), [], "the box open");
  await shared.page.keyboard.press("Enter");
  await shared.page.waitForFunction(() => app.status !== null);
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
  walk(await shared.page.accessibility.snapshot({ interestingOnly: false }));
  return texts.join("\n");
}

test("the accessibility tree holds the question, then the result and status", async () => {
  const native = atTerminal(Answers.map((a) => `${a}\r`)).screen.split("\n");
  const question = native[0].slice(0, -Answers[0].length);
  await start(shared.page);
  await settled(shared.page);
  assert.ok((await heard()).includes(question), question);
  await answer(shared.page, Answers);
  await shared.page.waitForFunction(() => app.status !== null);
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
    await shared.page.waitForFunction(() => !app.running);
    await shared.page.evaluate(() => {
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
    await start(shared.page);
    for (const keys of d.keys) {
      if (!(await settled(shared.page))) {
        break;
      }
      for (const key of keys) {
        await shared.page.keyboard.press(key === "\x7f" ? "Backspace" : key);
      }
      await shared.page.keyboard.press("Enter");
    }
    if (!(await settled(shared.page)) && (await shared.page.evaluate(() => app.report !== null))) {
      await shared.page.keyboard.press("Escape");
    }
    await shared.page.waitForFunction(() => app.status !== null);
    const entries = await shared.page.evaluate(() => window.entries);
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
  return shared.page.evaluate(() => {
    const element = document.activeElement;
    return element.closest("#terminal") ? "terminal" : element.id || element.textContent;
  });
}

// Presses Tab (Shift+Tab when Back) until the focus is on Target, at most
// a dozen times.
async function tabTo(target, back = false) {
  for (let i = 0; i < 12 && (await focused()) !== target; ++i) {
    if (back) {
      await shared.page.keyboard.down("Shift");
    }
    await shared.page.keyboard.press("Tab");
    if (back) {
      await shared.page.keyboard.up("Shift");
    }
  }
  assert.equal(await focused(), target);
}

test("keyboard only: a whole dialogue, and back to the controls", async () => {
  const native = atTerminal(Answers.map((a) => `${a}\r`));
  await shared.page.reload();
  await shared.page.waitForFunction(() => typeof app === "object" &&
    !document.getElementById("run").disabled);
  await tabTo("program");
  await shared.page.keyboard.type(process.env.PROGRAM);
  assert.equal(await shared.page.evaluate(() => chooser.value), process.env.PROGRAM);
  await tabTo("run");
  await shared.page.keyboard.press("Enter");
  await shared.page.waitForFunction(() => app.running);
  assert.equal(await focused(), "terminal");
  await answer(shared.page, Answers);
  await shared.page.waitForFunction(() => app.status !== null);
  assert.equal(await shared.page.evaluate(() => app.screen()), `${native.screen}\n[exit status 0]`);
  assert.equal(await focused(), "run");
  await tabTo("program", true);
  // Once no program runs, Tab leaves the terminal too.
  await shared.page.evaluate(() => term.focus());
  await shared.page.keyboard.press("Tab");
  assert.notEqual(await focused(), "terminal");
});

test("Escape leaves the terminal while a program runs, and is not typed", async () => {
  const native = atTerminal(["3\r", "\x03"]);
  await start(shared.page);
  await settled(shared.page);
  // Tab belongs to the answer while a program runs.
  await shared.page.keyboard.press("Tab");
  assert.equal(await focused(), "terminal");
  await shared.page.keyboard.press("Backspace");
  await shared.page.keyboard.press("Escape");
  assert.equal(await focused(), "stop");
  assert.match(await shared.page.evaluate(() => document.getElementById("leave").textContent),
    /Esc\b/);
  await tabTo("terminal", true);
  await shared.page.keyboard.type("3");
  await shared.page.keyboard.press("Enter");
  await settled(shared.page);
  await shared.page.keyboard.press("Escape");
  await shared.page.keyboard.press("Enter");
  await shared.page.waitForFunction(() => app.status !== null);
  assert.equal(await shared.page.evaluate(() => app.status), 255);
  assert.equal(await shared.page.evaluate(() => app.screen()), `${native.screen}\n[exit status 255]`);
  assert.equal(await focused(), "run");
});

// The focused control's outline: its style, width and contrast against
// the page's background (at least 3:1 for a part of a control).
function outline() {
  return shared.page.evaluate(() => {
    const element = document.activeElement.closest("#terminal") ?? document.activeElement;
    const style = getComputedStyle(element);
    const luminance = (color) => {
      const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((c) => {
        const v = Number(c) / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const page = getComputedStyle(document.body).backgroundColor;
    const [light, dark] = [luminance(style.outlineColor),
      luminance(page === "rgba(0, 0, 0, 0)" ? "rgb(255, 255, 255)" : page)].sort().reverse();
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth),
      contrast: (light + 0.05) / (dark + 0.05) };
  });
}

test("every control shows where the focus is", async () => {
  const check = async (control) => {
    const shown = await outline();
    assert.notEqual(shown.style, "none", control);
    assert.ok(shown.width >= 2, `${control}: ${shown.width}px`);
    assert.ok(shown.contrast >= 3, `${control}: contrast ${shown.contrast}`);
  };
  await start(shared.page);
  await settled(shared.page);
  // The terminal first, then what Escape and Tab reach from it.
  for (const control of ["terminal", "stop", "Ctrl+C", "Ctrl+D", "Enter"]) {
    if (control === "stop") {
      await shared.page.keyboard.press("Escape");
    }
    await tabTo(control);
    await check(control);
  }
  await tabTo("stop", true);
  await shared.page.keyboard.press("Enter");
  await shared.page.waitForFunction(() => app.status !== null);
  for (const control of ["run", "program"]) {
    await tabTo(control, true);
    await check(control);
  }
});
