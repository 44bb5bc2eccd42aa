// SPDX-License-Identifier: MIT
// What the page and a program's worker share: the control words (indexes
// into an Int32Array) and the sizes. Loaded by both.
const Words = {
  kind: 0, // what the mailbox holds: empty, data or end
  length: 1, // the bytes in the mailbox
  interrupts: 2, // Ctrl+C presses
  box: 3, // 1 once the report's box is closed
  wake: 4, // counted up by the page at every change above
  shown: 5, // output bytes the terminal has shown
  count: 8,

  empty: 0,
  data: 1,
  end: 2,

  mailbox: 65536, // bytes of typed lines handed over at a time
  window: 262144, // output bytes a program may be ahead of the terminal
};
