// SPDX-License-Identifier: MIT
// What the page's benchmarks share: the browser and the page's server, the
// page loaded and a program started, the browser's memory (the resident
// size of its processes, from /proc), and a paste made in the page.
"use strict";

const fs = require("node:fs");
const { serve, launch } = require("../web/test/browser.js");

// Runs Work(browser, url) with a headless Chromium and the page's server
// (ServerScript, serving Site); both end however it ends.
async function withBrowser(serverScript, site, work) {
  const server = await serve("python3", [serverScript, "0", site]);
  const browser = await launch();
  try {
    return await work(browser, server.url);
  } finally {
    await browser.close();
    server.stop();
  }
}

// Loads the page at Url and waits until Run can be pressed.
async function loaded(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => typeof app === "object" &&
    !document.getElementById("run").disabled);
}

// Runs Program and waits for its first prompt.
async function startProgram(page, program) {
  await page.select("#program", program);
  await page.click("#run");
  await page.waitForFunction(() => app.reading);
}

// Waits until Length characters are typed, then until all is shown; false
// if Timeout (ms) came first.
async function typedAndShown(page, length, timeout) {
  const typed = await page.waitForFunction((count) => LineMode.taken() >= count,
    { polling: 50, timeout }, length).then(() => true, () => false);
  if (typed) {
    await page.evaluate(() => new Promise((resolve) => LineMode.whenShown(resolve)));
  }
  return typed;
}

// Runs a benchmark's Main; a failure is told and ends the process with 1.
function runMain(main) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}

// The resident size of a process and all below it, in bytes; Each is told
// of each process's.
function resident(pid, each) {
  let total = 0;
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended meanwhile
    }
  }
  const pending = [pid];
  while (pending.length > 0) {
    const next = pending.pop();
    try {
      const status = fs.readFileSync(`/proc/${next}/status`, "utf8");
      const size = Number(status.match(/VmRSS:\s+(\d+)/)?.[1] ?? 0) * 1024;
      total += size;
      each(next, size);
    } catch {
      continue;
    }
    pending.push(...(children.get(next) ?? []));
  }
  return total;
}

// Samples the processes below Pid every 20 ms; the call it returns ends
// that and tells the size at the start (Idle), the peak of all (Peak) and
// the growth of the one process that grew most (Tab: the page's), in bytes.
function sampling(pid) {
  const start = new Map();
  const idle = resident(pid, (one, size) => start.set(one, size));
  const peakOf = new Map();
  let peak = idle;
  const sample = () => {
    peak = Math.max(peak, resident(pid, (one, size) => {
      peakOf.set(one, Math.max(peakOf.get(one) ?? 0, size));
    }));
  };
  const sampler = setInterval(sample, 20);
  return () => {
    clearInterval(sampler);
    sample();
    let tab = 0;
    for (const [one, size] of peakOf) {
      tab = Math.max(tab, size - (start.get(one) ?? 0));
    }
    return { idle, peak, tab };
  };
}

// Pastes Line again and again, Length characters at most, into the page's
// terminal, as a paste from the clipboard comes: the text is made in the
// page. The characters pasted.
function pasteRepeated(page, line, length) {
  return page.evaluate((text, count) => {
    const data = new DataTransfer();
    data.setData("text/plain", text.repeat(count));
    document.querySelector(".xterm-helper-textarea").dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    return text.length * count;
  }, line, Math.floor(length / line.length));
}

module.exports = { withBrowser, loaded, startProgram, typedAndShown, runMain, sampling,
  pasteRepeated };
