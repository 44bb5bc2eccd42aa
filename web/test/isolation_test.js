// SPDX-License-Identifier: MIT
// Served without the two headers (Python's plain server), the page says
// what it needs instead of running nothing silently; it still lists the
// build's programs.
"use strict";

const { test } = require("node:test");
const fs = require("node:fs");
const assert = require("node:assert/strict");
const { serve, launch } = require("./browser.js");

test("without the headers the page says which it needs", async () => {
  const server = await serve("python3",
    ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", process.env.SITE]);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => typeof app === "object");
    const shown = await page.evaluate(() => ({
      message: document.getElementById("isolation").hidden ? "" :
        document.getElementById("isolation").innerText,
      run: document.getElementById("run").disabled,
      programs: [...document.querySelectorAll("#program option")].map((o) => o.value),
    }));
    const built = fs.readFileSync(process.env.PROGRAMS, "utf8").trim().split("\n")
      .map((line) => line.split(" ")[0]);
    assert.match(shown.message, /Cross-Origin-Opener-Policy: same-origin/);
    assert.match(shown.message, /Cross-Origin-Embedder-Policy: require-corp/);
    assert.equal(shown.run, true);
    assert.deepEqual(shown.programs, built);
  } finally {
    await browser.close();
    server.stop();
  }
});
