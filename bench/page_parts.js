// SPDX-License-Identifier: MIT
// What a 10 MB paste of refused months into vacation costs the tab in
// parts, each on a fresh page in headless Chromium: the paste alone (made
// and pasted as page_paste.js does, with no program running, so that the
// line mode drops it: its peak is the paste's own); the terminal widget
// alone, given the echo and the output that paste brings (piece by piece:
// the echo of a piece's lines, then the question again for each, in views
// of the output window) with no program, line mode or paste; and the page
// without the widget. Prints one JSON line: the growth of the tab above the
// page at rest, for each (MB).
//
//   node page_parts.js SERVER SITE FAMILY-FILE   (SERVER: the page's serve.py)
"use strict";

const fs = require("node:fs");
const { withBrowser, loaded, startProgram, typedAndShown, runMain, sampling, pasteRepeated } =
  require("./page_common.js");

const Big = 10 * 1024 * 1024;
const Piece = 65536; // characters the page types at a time

async function main() {
  const [serverScript, site, familyFile] = process.argv.slice(2);
  const family = JSON.parse(fs.readFileSync(familyFile, "utf8"));
  const refused = family.page.busy.refused;
  const question = family.dialogue.steps[0].prompt;
  await withBrowser(serverScript, site, async (browser, url) => {
    // The growth of the tab while Work runs on a fresh page at rest.
    const growth = async (work) => {
      const page = await browser.newPage();
      try {
        await loaded(page, url);
        const measuring = sampling(browser.process().pid);
        await work(page);
        return Math.round(measuring().tab / 1e5) / 10;
      } finally {
        await page.close();
      }
    };
    const pasteAloneMB = await growth(async (page) => {
      await pasteRepeated(page, refused, Big);
      // Until the browser is idle: what the paste costs after its event
      // counts too.
      await page.evaluate(() => new Promise((resolve) => requestIdleCallback(resolve)));
    });
    // Each write is given from the one before's callback, as the page's
    // queue gives them: the widget takes it in the same turn.
    const widgetAloneMB = await growth((page) => page.evaluate((pieces, lines, refusedLine,
      asked) => new Promise((resolve) => {
      const echo = refusedLine.replace("\n", "\r\n").repeat(lines);
      const bytes = new TextEncoder().encode(asked.repeat(lines));
      let piece = 0;
      let at = bytes.length;
      const next = () => {
        if (at < bytes.length) {
          at += Words.window;
          term.write(bytes.subarray(at - Words.window, at), next);
        } else if (piece++ < pieces) {
          at = 0;
          term.write(echo, next);
        } else {
          resolve();
        }
      };
      next();
    }), Math.ceil(Big / Piece), Math.floor(Piece / refused.length), refused, question));
    // The rest of the page without the widget: the paste, the line mode and
    // the program as in page_paste.js, but every long write (each piece of
    // echo and output) is answered at once, in a turn of its own, unshown.
    const withoutWidgetMB = await growth(async (page) => {
      await page.evaluate(() => {
        const write = term.write.bind(term);
        const callbacks = [];
        const channel = new MessageChannel();
        channel.port1.onmessage = () => callbacks.shift()();
        term.write = (data, done) => {
          if (data.length < 100) {
            write(data, done);
          } else {
            callbacks.push(done);
            channel.port2.postMessage(0);
          }
        };
      });
      await startProgram(page, "vacation");
      if (!(await typedAndShown(page, await pasteRepeated(page, refused, Big), 30000))) {
        throw new Error("the paste was not typed within 30 s");
      }
    });
    console.log(JSON.stringify({ pasteAloneMB, widgetAloneMB, withoutWidgetMB }));
  });
}

runMain(main);
