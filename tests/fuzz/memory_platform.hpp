// SPDX-License-Identifier: MIT
// The console's system side held in memory, so that a fuzz target runs a
// whole dialogue without a system call: input comes from a byte range,
// output and error collect in buffers, and an end comes back to the caller.
// The system can also misbehave as a real one does: streams that are
// terminals, input that ends in a failed read or a Ctrl+C, streams that take
// some bytes and then refuse, and a stream that stops taking bytes until
// Ctrl+C is pressed once or twice.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace memory {

inline constexpr std::size_t Never = std::numeric_limits<std::size_t>::max();

// The status of a run that would have waited for ever: a write to a stream
// that no longer takes bytes, with no Ctrl+C left to come.
inline constexpr int Hung = -1;

// What the system does during a run.
struct System {
  std::array<bool, 3> Terminal{};  // input, output, error
  // What a read finds after the last byte of input.
  enum class InputEnd { End, Failure, Interrupt } Ends = InputEnd::End;
  // The most bytes one read gives; a terminal's read also stops after a line end.
  std::size_t Chunk = Never;
  // Output and error take this many bytes in all, then refuse every byte.
  std::array<std::size_t, 2> Limit{Never, Never};
  // One stream stops taking bytes at At and waits for Ctrl+C. After a
  // first press it takes bytes again; when two are pressed it takes Between
  // bytes more after the first and then no byte ever again.
  struct Stall {
    bool On = false;
    textdialogue::platform::Stream Stream = textdialogue::platform::Stream::Output;
    std::size_t At = 0;
    int Presses = 1;  // 1 or 2
    std::size_t Between = 0;
  } Stalled;
  // Ctrl+C pressed while the program runs, at its look for one numbered
  // PressAtLook (from 0), wherever it is then: between two statements with
  // output still pending, in the middle of a flush, or at a wait.
  std::size_t PressAtLook = Never;
  // Output and error lead to one device (one terminal, say): what stops
  // one stops the other, and a stall counts the bytes of both.
  bool OneDevice = false;
};

// The system at run time: what was read, what each stream took, and how
// many times Ctrl+C was pressed. The platform below runs one; a model may
// run its own to know what the system does with the bytes it predicts.
class Machine {
 public:
  void Start(std::string_view NewInput, const System& NewSystem);

  // A read of at most Size bytes; Data's bytes are the next Count of the input.
  textdialogue::platform::ReadResult Read(std::size_t Size);

  // Hands Data to a stream and returns how many bytes it took. A press of
  // Ctrl+C while the stream waits lets the write go on, unless it brings
  // the count of presses to GiveUpAt: then the write stops.
  std::size_t Write(textdialogue::platform::Stream To, std::string_view Data, int GiveUpAt);

  // The program looks how many times Ctrl+C came; a press due at this look
  // comes now.
  int Look() {
    if (Looks++ == With.PressAtLook) {
      ++PressCount;
    }
    return PressCount;
  }

  // Whether the two streams lead to one device.
  [[nodiscard]] bool Behind(textdialogue::platform::Stream One,
                            textdialogue::platform::Stream Other) const {
    return One == Other || (With.OneDevice && One != textdialogue::platform::Stream::Input &&
                            Other != textdialogue::platform::Stream::Input);
  }

  // True when a write to To would wait for ever.
  [[nodiscard]] bool Stuck(textdialogue::platform::Stream To) const;

  [[nodiscard]] int Presses() const { return PressCount; }
  [[nodiscard]] bool HasHung() const { return Hangs; }
  [[nodiscard]] std::size_t Delivered() const { return DeliveredCount; }
  [[nodiscard]] bool IsTerminal(textdialogue::platform::Stream Which) const {
    return With.Terminal[static_cast<std::size_t>(Which)];
  }
  [[nodiscard]] const std::string& Shown(textdialogue::platform::Stream Which) const {
    return Which == textdialogue::platform::Stream::Error ? Error : Output;
  }

 private:
  std::string_view Input;
  System With;
  std::size_t DeliveredCount = 0;
  int PressCount = 0;
  std::size_t Looks = 0;
  bool Hangs = false;
  // Kept from run to run, so that a run allocates nothing once they have grown.
  std::string Output;
  std::string Error;
  // The bytes the device behind To has taken.
  [[nodiscard]] std::size_t Reached(textdialogue::platform::Stream To) const {
    return With.OneDevice && To != textdialogue::platform::Stream::Input
               ? Output.size() + Error.size()
               : Shown(To).size();
  }

  bool Stalling = false;  // the stall stream waits at StallAt
  std::size_t StallAt = 0;
  int PressesLeft = 0;
};

// Sets what the console's reads give from its next Open on: Input, at most
// Chunk bytes per read, as a pipe hands over what was written so far.
void Feed(std::string_view Input, std::size_t Chunk = Never);
// The same on a system that behaves as With says.
void Feed(std::string_view Input, const System& With);

// What a run wrote and how it ended. The texts stay valid until the next Open.
struct Outcome {
  std::string_view Output;
  std::string_view Error;  // all bytes error took; the report has no line end of its own
  int Status;              // Hung when the run would have waited for ever
  std::size_t Used;        // input bytes taken, at a normal end
  bool Pressed;            // Ctrl+C came
};

// Opens the console over the fed input, runs Dialogue and closes the console.
Outcome Run(void (*Dialogue)());

}  // namespace memory
