// SPDX-License-Identifier: MIT
// A program whose .wasm cannot be had (missing, cut short, refused) ends the run
// with a message on the page, and the controls come back.
"use strict";

const { test } = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const assert = require("node:assert/strict");
const { serve, launch } = require("./browser.js");
const { Program, open, start, copySite } = require("./dialogue.js");

// A server as serve.py, with the two headers, that refuses every .wasm.
const Refusing = `
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()
    def do_GET(self):
        if self.path.endswith(".wasm"):
            self.send_error(403)
        else:
            super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
    functools.partial(Handler, directory=sys.argv[1]))
print(f"Serving http://127.0.0.1:{server.server_port}/", flush=True)
server.serve_forever()
`;

const Cases = [
  { name: "missing", change: (file) => fs.rmSync(file) },
  { name: "cut short", change: (file) => fs.truncateSync(file, fs.statSync(file).size >> 1) },
  { name: "refused", change: () => {}, server: (folder) => ["-c", Refusing, folder] },
];

for (const c of Cases) {
  test(`a .wasm ${c.name}: the message, and Run again`, async () => {
    const site = copySite((folder) => c.change(path.join(folder, `${Program}.wasm`)));
    const server = await serve("python3",
      c.server ? c.server(site.folder) : [process.env.SERVER, "0", site.folder]);
    const browser = await launch();
    try {
      const page = await open(browser, server.url);
      await start(page);
      await page.waitForFunction(() => !app.running && !document.getElementById("run").disabled);
      const shown = await page.evaluate(() => ({
        screen: app.screen(),
        status: app.status,
        chooser: chooser.disabled,
        stop: document.getElementById("stop").disabled,
        focus: document.activeElement.id,
      }));
      assert.match(shown.screen,
        new RegExp(`^\\[${Program} could not be loaded: ${Program}\\.wasm is missing, damaged ` +
          "or refused by the server \\(.+\\)\\]$"));
      assert.deepEqual({ ...shown, screen: undefined },
        { screen: undefined, status: null, chooser: false, stop: true, focus: "run" });
    } finally {
      await browser.close();
      server.stop();
      site.remove();
    }
  });
}
