// SPDX-License-Identifier: MIT
// Runs one program. The page sends its name and the shared buffers; the
// program's own script (NAME.js, with NAME.wasm beside it) then starts it.
importScripts("words.js");

onmessage = (event) => {
  const { program, control, mailbox, output } = event.data;
  self.Module = {
    words: Words,
    control: new Int32Array(control),
    mailbox: new Uint8Array(mailbox),
    output: new Uint8Array(output), // the ring of output bytes
    taken: 0, // of the mailbox's bytes
    posted: 0, // output bytes put in the ring
    onExit: (status) => postMessage({ kind: "exit", status }),
    // A .wasm that cannot be had or compiled stops the program before it
    // starts; the page says so.
    onRuntimeInitialized: () => {
      self.Module.started = true;
    },
    onAbort: (what) => {
      if (!self.Module.started) {
        postMessage({ kind: "failed", text: String(what) });
      }
    },
  };
  importScripts(`${program}.js`);
};
