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
// File: a file holding the feed. ResetSocket: a socket holding the feed,
// reset by its peer after it, so that a read fails after data.
enum class Input { Pipe, Closed, Directory, Given, File, ResetSocket };
// How the feed is handed over: all as fast as the pipe takes it, a byte a
// millisecond, or typed: each piece (each time of it) once the program has
// taken all before it and waits for more.
enum class Pace { AtOnce, Trickle, Typed };
// Full: /dev/full. ReaderGone: the pipe's reader closed before the start;
// ReaderLeaves: it closes once the output holds Options::FeedAfter, before the
// feed. FilledPipe and FilledNonBlocking: a pipe filled with '#' (blocking
// for the program, or not) but for Options::Room bytes, read slowly once
// the program is blocked on it and has taken every interrupt. LimitedFile: a
// file the program may make only Options::FileLimit bytes long (SIGXFSZ
// ignored), read after the end.
enum class Output {
  Pipe,
  Full,
  ReaderGone,
  ReaderLeaves,
  Closed,
  FilledPipe,
  FilledNonBlocking,
  LimitedFile
};
// ToOutput: one pipe for both, as 2>&1; FilledPipe as for Output.
enum class Errors { Pipe, Full, ToOutput, FilledPipe };
// How the parent leaves SIGINT to the program.
enum class Sigint { Default, Blocked, Ignored };

// Input bytes given as pieces so that hundreds of MiB need not be built.
struct Piece {
  std::string Text;
  std::size_t Times = 1;
};

// Times SIGINTs: the first once standard output holds After (if any) and
// the program is blocked (writing to a filled stream, or waiting); each
// other once the one before is taken and the program is blocked again. A run that interrupts keeps its input open. Without
// ThenRead a filled stream is never read: the program must end by itself,
// and one blocked again after the last SIGINT fails the run at once. With
// ThenFeed the feed is held until the last SIGINT is sent and taken, so
// that no answer comes with it.
struct Interrupts {
  int Times = 0;
  std::string After;
  bool ThenRead = true;
  bool ThenFeed = false;
};

struct Options {
  std::vector<Piece> Feed;
  Input In = Input::Pipe;
  int GivenInput = -1;  // for Input::Given: a descriptor the test owns (a file, say)
  Pace Feeding = Pace::AtOnce;
  std::string FeedAfter;  // hold the whole feed until standard output holds this
  Output Out = Output::Pipe;
  std::size_t Room = 0;       // for the filled outputs
  std::size_t FileLimit = 0;  // for Output::LimitedFile
  Errors Err = Errors::Pipe;
  Interrupts Interrupt;
  Sigint Parent = Sigint::Default;
  std::chrono::seconds Limit{60};  // longer throws: a hang fails its test
  std::string Display;             // the X display a Windows program may use; none when empty
};

// What came out, without the '#' of a filled stream (the harness checks
// that they came first). A stream not connected to the harness (Full,
// Closed, ReaderGone, ToOutput for Err) shows "".
struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;  // exit status; 128 + signal when killed by one
  long PeakKib = 0;
};

Result RunPiped(const std::string& Program, const Options& How);
Result RunPiped(const std::string& Program, const std::string& Input);
// What a shell runs to start Program as the harness does: a build for
// another machine runs under its emulator. (A shell cannot start a Windows
// program under wine this way.)
std::string ShellCommand(const std::string& Program);

// While one lives, every program a test starts (through pipes or on a
// terminal) may have at most Most descriptors open.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(unsigned Most);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
};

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
