// SPDX-License-Identifier: MIT
// Served without the two headers (Python's plain server), the page gets
// them from its own service worker and loads once more, then runs; where
// that cannot work (a page from a file, a worker that is not there or does
// not help) it says what it needs instead of running nothing silently,
// after at most that one load more, and still lists the build's programs.
"use strict";

const { test } = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const assert = require("node:assert/strict");
const { serve, launch } = require("./browser.js");
const { Site, open, atTerminal, start, answer, copySite } = require("./dialogue.js");

const Answers = ["3", "15", "10"];
const Worker = "service-worker.js";

// How each site's worker file is: as built, missing, or a worker that
// adds nothing.
const Cases = [
  { name: "the site's worker: one load more, then the program runs", worker: "built", loads: 2,
    runs: true },
  { name: "its worker answering 404: the notice", worker: "missing", loads: 1, runs: false },
  { name: "a worker that does not help: one load more, then the notice", worker: "no-op",
    loads: 2, runs: false },
];

async function notice(page) {
  await page.waitForFunction(() => !document.getElementById("isolation").hidden);
  const shown = await page.evaluate(() => ({
    message: document.getElementById("isolation").innerText,
    run: document.getElementById("run").disabled,
    programs: [...document.querySelectorAll("#program option")].map((o) => o.value),
  }));
  const built = fs.readFileSync(process.env.PROGRAMS, "utf8").trim().split("\n")
    .map((line) => line.split(" ")[0]);
  assert.match(shown.message, /Cross-Origin-Opener-Policy: same-origin/);
  assert.match(shown.message, /Cross-Origin-Embedder-Policy: require-corp/);
  assert.equal(shown.run, true);
  assert.deepEqual(shown.programs, built);
}

for (const c of Cases) {
  test(`without the headers, ${c.name}`, async () => {
    const site = copySite((folder) => {
      if (c.worker === "missing") {
        fs.rmSync(path.join(folder, Worker));
      } else if (c.worker === "no-op") {
        fs.writeFileSync(path.join(folder, Worker), "self.addEventListener('fetch', () => {});\n");
      }
    });
    const server = await serve("python3",
      ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site.folder]);
    const browser = await launch();
    try {
      let loads = 0;
      const unanswered = [];
      const page = await open(browser, server.url, async (p) => {
        p.on("framenavigated", (frame) => {
          loads += frame === p.mainFrame() ? 1 : 0;
        });
        p.on("response", (response) => {
          if (response.status() >= 400 && !response.url().endsWith(Worker)) {
            unanswered.push(`${response.status()} ${response.url()}`);
          }
        });
      });
      if (c.runs) {
        await page.waitForFunction(() => self.crossOriginIsolated &&
          !document.getElementById("run").disabled);
        const native = atTerminal(Answers.map((a) => `${a}\r`));
        await start(page);
        await answer(page, Answers);
        await page.waitForFunction(() => app.status !== null);
        assert.equal(await page.evaluate(() => app.screen()),
          `${native.screen}\n[exit status 0]`);
        assert.equal(await page.evaluate(() => document.getElementById("isolation").hidden), true);
      } else {
        await notice(page);
      }
      // Once the page has decided, it is not loaded again.
      assert.equal(loads, c.loads);
      assert.deepEqual(unanswered, []);
    } finally {
      await browser.close();
      server.stop();
      site.remove();
    }
  });
}

test("from a file, the notice", async () => {
  const browser = await launch();
  try {
    const page = await open(browser, `file://${Site}/index.html`);
    await notice(page);
  } finally {
    await browser.close();
  }
});
