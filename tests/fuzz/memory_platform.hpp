// SPDX-License-Identifier: MIT
// The console's system side held in memory, so that a fuzz target runs a
// whole dialogue without a system call: input comes from a byte range,
// output and error collect in buffers, and an end comes back to the caller.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace memory {

// Sets what the console's reads give from its next Open on: Input, at most
// Chunk bytes per read, as a pipe hands over what was written so far.
void Feed(std::string_view Input, std::size_t Chunk = std::numeric_limits<std::size_t>::max());

// What a run wrote and how it ended. The texts stay valid until the next Open.
struct Outcome {
  std::string_view Output;
  std::string_view Error;  // the report, without a line end
  int Status;
  std::size_t Used;  // input bytes taken, at a normal end
};

// Opens the console over the fed input, runs Dialogue and closes the console.
Outcome Run(void (*Dialogue)());

}  // namespace memory
