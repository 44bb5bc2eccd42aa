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
// NonBlockingFull: a non-blocking pipe of '#' (Result::Filler bytes), filled
// before the start and read only once the program sleeps on it.
enum class Output { Pipe, Full, ReaderGone, Closed, NonBlockingFull };
// How the parent leaves SIGINT to the program.
enum class Sigint { Default, Blocked, Ignored };
enum class Errors { Pipe, Full, ToOutput };  // ToOutput: one pipe for both, as 2>&1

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
  // Start with standard output a full pipe of '#' (Result::Filler bytes) that
  // is not read until the program, blocked writing to it, has taken SIGINT.
  bool InterruptBlockedWrite = false;
  std::chrono::seconds Limit{60};  // longer throws: a hang fails its test
  std::string Display;             // the X display a Windows program may use; none when empty
};

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;  // exit status; 128 + signal when killed by one
  long PeakKib = 0;
  std::size_t Filler = 0;  // the '#' bytes at the start of Out, for a full output
};

Result RunPiped(const std::string& Program, const Options& How);
Result RunPiped(const std::string& Program, const std::string& Input);

// Which of the program's standard streams are the terminal. Each of the
// others is a pipe to the test: input is what the test gives, output and
// error are kept apart from the screen. The terminal stays the controlling
// one, so Ctrl+C typed there reaches the program whatever is piped.
struct OnTerminal {
  bool Input = true;
  bool Output = true;
  bool Error = true;

  static const OnTerminal Both;  // all three, as a person at a terminal runs a program
};
inline constexpr OnTerminal OnTerminal::Both{};

// What a terminal shows for Ctrl+C, before the program's own line end; wine's
// console shows nothing.
extern const std::string InterruptEcho;
// What it shows for Typed typed and then erased with Backspace, one by one: a
// Linux terminal leaves the echo and its erasing in the transcript, wine's
// console leaves nothing.
std::string ErasedEcho(const std::string& Typed);

// A program on a pseudo-terminal. Everything it shows is kept, with the
// terminal's "\r\n" turned back into "\n". A Windows program under wine
// gets the terminal as its console; what that draws is kept as the screen
// shows it.
class Terminal {
 public:
  // Display: the X display a Windows program may show its boxes on; none
  // when empty.
  explicit Terminal(const std::string& Program, OnTerminal Which = OnTerminal::Both,
                    const std::string& Display = "");
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Waits until the program's output (the screen, or its pipe) ends with
  // Text; false after the time limit.
  bool WaitFor(const std::string& Text, std::chrono::milliseconds Limit = std::chrono::seconds(10));
  // Takes in what the program shows during Limit (so that it never blocks
  // on a full terminal while the test waits on something else).
  void ReadFor(std::chrono::milliseconds Limit);
  void Type(const std::string& Keys);
  void PressInterrupt() { Type("\x03"); }
  // Writes Bytes into the input pipe; EndInput closes it.
  void Give(const std::string& Bytes);
  void EndInput();
  // Waits until the program's read(2) calls have taken Total bytes in all
  // (a count that starts before the first prompt); false after the limit.
  bool WaitUntilRead(std::size_t Total, std::chrono::milliseconds Limit = std::chrono::seconds(10));
  [[nodiscard]] std::size_t BytesRead() const;
  // Waits for the program to end and for all it showed or piped, and
  // returns its status (as in Result); -1 while it still runs at the limit.
  // Throws when it ended but its output was still not all read by then.
  int Finish(std::chrono::milliseconds Limit = std::chrono::seconds(10));
  [[nodiscard]] const std::string& Screen() const { return Shown; }
  [[nodiscard]] const std::string& PipedOutput() const { return Piped; }
  [[nodiscard]] const std::string& PipedErrors() const { return PipedErr; }

 private:
  bool ReadSome(std::chrono::milliseconds Limit);

  [[nodiscard]] bool AllRead() const;

  int Master = -1;
  // The harness's ends of the streams that are pipes; -1 when not (or no
  // longer) open.
  int InputPipe = -1;
  int OutputPipe = -1;
  int ErrorPipe = -1;
  bool OutputPiped = false;
  bool ScreenClosed = false;  // the program's side of the terminal is gone
  pid_t Child = -1;
  std::string Shown;
  std::string Drawn;  // under wine: the bytes as drawn, escape sequences and all
  std::string Piped;
  std::string PipedErr;
  bool Ended = false;
};

}  // namespace harness
