// SPDX-License-Identifier: MIT
// What a 10 MB paste of refused months into vacation costs the tab in parts
// the page's code does not make, each on a fresh page in headless Chromium:
// the paste alone (made and pasted as page_paste.js does, with no program
// running, so that the line mode drops it), and the terminal widget alone,
// given the echo and the output that paste brings (piece by piece: the
// echo of a piece's lines, then the question again for each, in views of
// the output window) with no program, line mode or paste. Prints one JSON
// line: the growth of the tab above the page at rest, for each (MB).
//
//   node page_parts.js SERVER SITE FAMILY-FILE   (SERVER: the page's serve.py)
"use strict";

const fs = require("node:fs");
const { serve, launch } = require("../web/test/browser.js");
const { sampling } = require("./resident.js");

const Big = 10 * 1024 * 1024;
const Piece = 65536; // characters the page types at a time

async function main() {
  const [serverScript, site, familyFile] = process.argv.slice(2);
  const family = JSON.parse(fs.readFileSync(familyFile, "utf8"));
  const refused = family.page.busy.refused;
  const question = family.dialogue.steps[0].prompt;
  const server = await serve("python3", [serverScript, "0", site]);
  const browser = await launch();
  // The growth of the tab while Work runs on a fresh page at rest.
  const growth = async (work) => {
    const page = await browser.newPage();
    try {
      await page.goto(server.url);
      await page.waitForFunction(() => typeof app === "object" &&
        !document.getElementById("run").disabled);
      const measuring = sampling(browser.process().pid);
      await work(page);
      return Math.round(measuring().tab / 1e5) / 10;
    } finally {
      await page.close();
    }
  };
  try {
    const pasteAloneMB = await growth(async (page) => {
      await page.evaluate((count, line) => {
        const data = new DataTransfer();
        data.setData("text/plain", line.repeat(Math.floor(count / line.length)));
        document.querySelector(".xterm-helper-textarea").dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      }, Big, refused);
      // Time for the collector to come, as it does while a paste is typed.
      await new Promise((resolve) => setTimeout(resolve, 2000));
    });
    const widgetAloneMB = await growth((page) => page.evaluate((pieces, lines, refusedLine,
      asked) => new Promise((resolve) => {
      const echo = refusedLine.replace("\n", "\r\n").repeat(lines);
      const bytes = new TextEncoder().encode(asked.repeat(lines));
      let piece = 0;
      const next = () => {
        if (piece++ === pieces) {
          resolve();
          return;
        }
        let at = 0;
        const more = () => {
          if (at >= bytes.length) {
            next();
            return;
          }
          at += Words.window;
          term.write(bytes.subarray(at - Words.window, at), more);
        };
        term.write(echo, more);
      };
      next();
    }), Math.ceil(Big / Piece), Math.floor(Piece / refused.length), refused, question));
    console.log(JSON.stringify({ pasteAloneMB, widgetAloneMB }));
  } finally {
    await browser.close();
    server.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
