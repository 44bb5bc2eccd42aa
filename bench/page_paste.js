// SPDX-License-Identifier: MIT
// A 10 MB paste into a program waiting for a line, in headless Chromium:
// the browser's memory (the resident size of all its processes) at rest
// with the program at its prompt and at its peak while the paste is typed
// and shown, and the time from Ctrl+C, and from Stop, pressed while a paste
// is being typed, to the program's end. Prints one JSON line.
//
//   node page_paste.js SERVER SITE PROGRAM [FAMILY-FILE]
//
// SERVER: the page's serve.py. Without a family file the paste is blanks,
// for a program that waits for one line; with one, its refused answers, a
// line each, for a program that asks again.
"use strict";

const fs = require("node:fs");
const { withBrowser, loaded, startProgram, typedAndShown, runMain, sampling, pasteRepeated } =
  require("./page_common.js");

const Big = 10 * 1024 * 1024;

async function main() {
  const [serverScript, site, program, familyFile] = process.argv.slice(2);
  const line = familyFile === undefined ? " " :
    JSON.parse(fs.readFileSync(familyFile, "utf8")).page.busy.refused;
  await withBrowser(serverScript, site, async (browser, url) => {
    const pid = browser.process().pid;
    const page = await browser.newPage();
    page.setDefaultTimeout(120000);
    await loaded(page, url);
    const start = () => startProgram(page, program);
    const paste = () => pasteRepeated(page, line, Big);

    await start();
    const idleHeap = (await page.metrics()).JSHeapTotalSize;
    const measuring = sampling(pid);
    const pasted = await paste();
    // A program that answers every line goes at the terminal's pace: its
    // paste is measured for 20 s.
    await typedAndShown(page, pasted, 20000);
    const measured = await page.evaluate(() => LineMode.taken());
    const heap = (await page.metrics()).JSHeapTotalSize;
    const { idle, peak, tab } = measuring();
    await page.evaluate(() => term.input("\x03", true));
    await page.waitForFunction(() => app.status !== null);

    // The time from the key to the status, on the page's clock, with the
    // paste still being typed.
    const stopping = async (how) => {
      await start();
      await paste();
      return page.evaluate((way) => new Promise((resolve) => {
        const begun = performance.now();
        if (way === "stop") {
          document.getElementById("stop").click();
        } else {
          term.input("\x03", true);
        }
        const check = () => {
          if (app.status !== null) {
            resolve({ ms: performance.now() - begun, typed: LineMode.taken() });
          } else {
            setTimeout(check, 0);
          }
        };
        check();
      }), how);
    };
    const ctrlC = await stopping("ctrl+c");
    const stop = await stopping("stop");
    console.log(JSON.stringify({
      program,
      idleMB: Math.round(idle / 1e5) / 10,
      peakMB: Math.round(peak / 1e5) / 10,
      aboveIdleMB: Math.round((peak - idle) / 1e5) / 10,
      tabAboveIdleMB: Math.round(tab / 1e5) / 10,
      ctrlCms: Math.round(ctrlC.ms),
      ctrlCTyped: ctrlC.typed,
      stopms: Math.round(stop.ms),
      stopTyped: stop.typed,
      pasted: Big,
      typedWhileMeasured: measured,
      jsHeapMB: Math.round(heap / 1e5) / 10,
      idleJsHeapMB: Math.round(idleHeap / 1e5) / 10,
    }));
  });
}

runMain(main);
