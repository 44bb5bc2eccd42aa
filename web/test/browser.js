// SPDX-License-Identifier: MIT
// The tests' browser (the system's Chromium, headless), a local server of
// the built page, and the Linux terminal the page is compared with.
"use strict";

const { execFileSync, spawn } = require("node:child_process");
const path = require("node:path");
const readline = require("node:readline");
const puppeteer = require("puppeteer-core");

// Run through it, the server, the browser and the terminal end when this
// test does, also when it is killed.
const Tied = path.join(__dirname, "tied.py");

// Starts Command (its first line of output names the address) and waits
// for that line.
async function serve(command, args) {
  const server = spawn("python3", [Tied, command, ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: server.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once("line", resolve);
    server.once("exit", (code) => reject(new Error(`${command} ended with ${code}`)));
  });
  const address = first.match(/http:\/\/[^/\s]+\//);
  if (!address) {
    throw new Error(`no address in "${first}"`);
  }
  return { url: address[0], stop: () => server.kill() };
}

async function launch() {
  return puppeteer.launch({
    executablePath: Tied, // which starts $CHROMIUM
    headless: true,
    // The sandbox cannot start as root; anyone else keeps it. A container's
    // small /dev/shm would make the browser's tabs crash.
    args: ["--disable-dev-shm-usage", ...(process.getuid() === 0 ? ["--no-sandbox"] : [])],
    protocolTimeout: 120000,
  });
}

// The screen and status of Program at a Linux terminal (terminal.py) that
// Keys are typed into, group by group; Columns wide, or unbounded.
function atLinuxTerminal(program, keys, columns = undefined) {
  const width = columns === undefined ? [] : ["--columns", String(columns)];
  return JSON.parse(execFileSync("python3", [Tied, "python3", path.join(__dirname, "terminal.py"),
    ...width, program, JSON.stringify(keys)], { encoding: "utf8", timeout: 120000 }));
}

module.exports = { serve, launch, atLinuxTerminal };
