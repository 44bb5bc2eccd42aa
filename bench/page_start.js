// SPDX-License-Identifier: MIT
// The page's start: for each site folder given, the time from pressing Run
// to the program's first prompt, in headless Chromium, over Runs runs on
// one page; the sites take turns, so that both meet the same load. Prints
// one JSON line per site: its median and every run, in milliseconds.
//
//   node page_start.js SERVER RUNS SITE...   (SERVER: the page's serve.py)
"use strict";

const { serve, launch } = require("../web/test/browser.js");
const { loaded, runMain } = require("./page_common.js");

async function main() {
  const [server, runs, ...sites] = process.argv.slice(2);
  const servers = await Promise.all(sites.map((site) => serve("python3", [server, "0", site])));
  const browser = await launch();
  try {
    const pages = [];
    for (const { url } of servers) {
      const page = await browser.newPage();
      await loaded(page, url);
      pages.push(page);
    }
    const times = sites.map(() => []);
    for (let run = 0; run < Number(runs); ++run) {
      for (const [index, page] of pages.entries()) {
        // A tab in the background would be slowed down.
        await page.bringToFront();
        times[index].push(await page.evaluate(() => new Promise((resolve) => {
          const begun = performance.now();
          document.getElementById("run").click();
          const check = () => {
            if (app.reading) {
              resolve(performance.now() - begun);
              // The next run starts from a page at rest.
              term.input("\x03", true);
            } else {
              setTimeout(check, 0);
            }
          };
          check();
        })));
        await page.waitForFunction(() => app.status !== null);
      }
    }
    for (const [index, site] of sites.entries()) {
      const sorted = [...times[index]].sort((a, b) => a - b);
      const middle = sorted.length >> 1;
      const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
      console.log(JSON.stringify({ site, median: Math.round(median * 10) / 10,
        runs: times[index].map((t) => Math.round(t * 10) / 10) }));
    }
  } finally {
    await browser.close();
    for (const s of servers) {
      s.stop();
    }
  }
}

runMain(main);
