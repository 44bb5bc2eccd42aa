// SPDX-License-Identifier: MIT
// What the page's tests of its controls share: the page opened in the
// browser, a run started, the keys typed, the same keys at a Linux
// terminal, and copies of the site with a file changed.
"use strict";

const { before, after } = require("node:test");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { serve, launch, atLinuxTerminal } = require("./browser.js");

const Program = process.env.PROGRAM;
const Site = process.env.SITE;

async function open(browser, url, setup = async () => {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(60000);
  await setup(page);
  await page.goto(url);
  await page.waitForFunction(() => typeof app === "object");
  return page;
}

// One page for all the tests of a file, with the page's server, opened
// before the first test (after Setup(page)) and closed after the last.
function onePage(setup) {
  const shared = {};
  before(async () => {
    shared.server = await serve("python3", [process.env.SERVER, "0", Site]);
    shared.browser = await launch();
    shared.page = await open(shared.browser, shared.server.url, setup);
  });
  after(async () => {
    await shared.browser?.close();
    shared.server?.stop();
  });
  return shared;
}

// The screen and status of the program built for this machine at a terminal.
function atTerminal(keys) {
  return atLinuxTerminal(path.join(process.env.NATIVE, Program, Program), keys);
}

async function start(page) {
  await page.waitForFunction(() => !app.running && !document.getElementById("run").disabled);
  await page.select("#program", Program);
  await page.click("#run");
  await page.waitForFunction(() => app.running);
}

// Waits until the program waits for input, has ended or shows its box;
// true when it waits.
async function settled(page) {
  await page.waitForFunction(() => app.reading || app.status !== null || app.report !== null);
  return page.evaluate(() => app.reading);
}

// Types each answer once the program waits for it, each ended by Enter.
async function answer(page, answers) {
  for (const text of answers) {
    if (!(await settled(page))) {
      break;
    }
    await page.keyboard.type(text);
    await page.keyboard.press("Enter");
  }
}

// A copy of the site, changed by Change(folder); removed by the returned
// function.
function copySite(change) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "site-"));
  fs.cpSync(Site, folder, { recursive: true });
  change(folder);
  return { folder, remove: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

module.exports = { Program, Site, open, onePage, atTerminal, start, settled, answer, copySite };
