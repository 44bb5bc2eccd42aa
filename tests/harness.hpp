// SPDX-License-Identifier: MIT
// Runs a built program as a user would: through pipes (all input at once, or
// in slow pieces), or through a pseudo-terminal that echoes what is typed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace harness {

// The program's standard streams, as a test arranges them.
enum class Input { Pipe, Closed, Directory, Given };
// NonBlockingFull: a non-blocking pipe, filled before the start and read only
// once the program sleeps on it; what the harness put there is not in Out.
enum class Output { Pipe, Full, ReaderGone, Closed, NonBlockingFull };
// How the parent leaves SIGINT to the program.
enum class Sigint { Default, Blocked, Ignored };
enum class Errors { Pipe, Full };

// Input bytes given as pieces so that hundreds of MiB need not be built.
struct Piece {
  std::string Text;
  std::size_t Times = 1;
};

struct Options {
  std::vector<Piece> Feed;
  Input In = Input::Pipe;
  int GivenInput = -1;  // for Input::Given: a descriptor the test owns (a file, say)
  Output Out = Output::Pipe;
  Errors Err = Errors::Pipe;
  Sigint Interrupt = Sigint::Default;
  std::size_t ChunkSize = 0;   // 0: as fast as the pipe takes it; else bytes per write
  std::string InterruptAfter;  // send SIGINT once standard output holds this
  // Hold the whole feed until standard output holds FeedAfter; then do
  // AtFeed, then give the feed.
  std::string FeedAfter;
  enum class Then { Nothing, Interrupt, LoseOutput } AtFeed = Then::Nothing;
  bool InterruptWhileFull = false;  // for NonBlockingFull: SIGINT once it sleeps
  // Start with standard output a full one-page pipe of '#' that is not read
  // until SIGINT is sent, this long after the start: the program's first
  // write blocks before any of it is written.
  std::chrono::milliseconds StallOutputFor{0};
  std::chrono::seconds Limit{60};  // a hang fails the test instead of the suite
};

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;  // exit status; 128 + signal when killed by one
  long PeakKib = 0;
  bool TimedOut = false;
};

Result RunPiped(const std::string& Program, const Options& How);
Result RunPiped(const std::string& Program, const std::string& Input);

// A program on a pseudo-terminal. Everything it shows is kept, with the
// terminal's "\r\n" turned back into "\n".
class Terminal {
 public:
  explicit Terminal(const std::string& Program);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Waits until the screen ends with Text; false after the time limit.
  bool WaitFor(const std::string& Text, std::chrono::milliseconds Limit = std::chrono::seconds(10));
  void Type(const std::string& Keys);
  void PressInterrupt() { Type("\x03"); }
  // Waits for the program to end and returns its status (as in Result).
  int Finish(std::chrono::milliseconds Limit = std::chrono::seconds(10));
  [[nodiscard]] const std::string& Screen() const { return Shown; }

 private:
  bool ReadSome(std::chrono::milliseconds Limit);

  int Master = -1;
  pid_t Child = -1;
  std::string Shown;
  bool Ended = false;
};

}  // namespace harness
