// SPDX-License-Identifier: MIT
// Runs a built program as a user would: through pipes (all input at once, or
// in slow pieces), or through a pseudo-terminal that echoes what is typed.
// Every program starts as a shell starts it: SIGPIPE and SIGXFSZ at their
// default actions, no signal blocked (but SIGINT as a row asks), and a file
// size limit set with setrlimit, as `ulimit -f` sets it.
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
// file the program may make only Options::FileLimit bytes long, read after
// the end.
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
// ToOutput: one pipe for both, as 2>&1; FilledPipe as for Output. FileAtLimit:
// a file opened for appending that already holds Options::FileLimit bytes,
// all the size limit allows ('#', left out of the result, as 2>>full.txt).
enum class Errors { Pipe, Full, ToOutput, FilledPipe, FileAtLimit };
// How the parent leaves SIGINT to the program.
enum class Sigint { Default, Blocked, Ignored };

// Input bytes given as pieces so that hundreds of MiB need not be built.
struct Piece {
  std::string Text;
  std::size_t Times = 1;
};

// Times SIGINTs: the first once standard output holds After (if any) and
// the program is blocked (writing to a filled stream, or waiting); each
// other once the one before is taken and the program is blocked again. A
// run that interrupts keeps its input open. Without ThenRead a filled
// stream is never read: the program must end by itself, and one blocked
// again after the last SIGINT fails the run at once. With ThenFeed the feed
// is held until the last SIGINT is sent and taken, so that no answer comes
// with it.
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
  std::size_t FileLimit = 0;  // for Output::LimitedFile and Errors::FileAtLimit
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

// How a terminal is set before the program starts on it. The modes are those
// a login shell leaves (line editing, ^C, output stopped by Ctrl+S), with
// the echo as `stty [-]echo [-]echonl [-]echoctl` sets it.
struct Setup {
  OnTerminal Streams = OnTerminal::Both;
  bool Echo = true;
  bool EchoLineEnd = false;  // echonl: Enter's line end shown even with echo off
  bool EchoControl = true;   // echoctl: Ctrl+C shown as ^C
  // stty raw: keys handed over as typed (Enter as CR, Ctrl+C and Ctrl+D as
  // bytes), output unprocessed; the echo as set above.
  bool Raw = false;
  // Whole lines typed before the program starts (printable characters, each
  // line ending in "\n"): the program starts once the terminal holds them and
  // has shown their echo.
  std::string TypedAhead{};
  // Streams that are pipes and start full ('#', left out of what they
  // show) and unread until released: the program's first write there blocks.
  bool FilledOutput = false;
  bool FilledErrors = false;
  // For input not on the terminal: a descriptor the test owns (a file, say)
  // instead of a pipe to give it through.
  int GivenInput = -1;
  Sigint Parent = Sigint::Default;
  std::string Display{};  // the X display a Windows program may use; none when empty
};

// What the harness reads of a program on a terminal.
enum class Side { Screen, Output, Errors };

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
  Terminal(const std::string& Program, const Setup& How);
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
  // Ctrl+S and Ctrl+Q: the terminal stops taking the program's output (its
  // writes there block) and takes it again. A Ctrl+C typed also restarts it.
  void StopOutput() { Type("\x13"); }
  void RestartOutput() { Type("\x11"); }
  // SIGINT as kill(1) sends it: nothing is echoed and stopped output stays
  // stopped. Waits until the program has taken it; false after the limit.
  bool SendInterrupt(std::chrono::milliseconds Limit = std::chrono::seconds(10));
  // Waits until no SIGINT is pending for the program (after a Ctrl+C typed,
  // once its ^C is on the screen: the signal is sent before the echo).
  bool InterruptTaken(std::chrono::milliseconds Limit = std::chrono::seconds(10));
  // Waits until the program is asleep in write(2) on descriptor Fd (1 or 2),
  // reading meanwhile what is not held; false after the limit.
  bool WaitUntilBlockedWriting(int Fd, std::chrono::milliseconds Limit = std::chrono::seconds(10));
  // The harness stops reading Which until Release: a terminal not read
  // blocks the program's writes once the system's buffers are full (some
  // tens of KiB), a pipe once its room is gone. Finish reads everything
  // once the program has ended.
  void Hold(Side Which);
  void Release(Side Which);
  // Writes Bytes into the input pipe; EndInput closes it.
  void Give(const std::string& Bytes);
  void EndInput();
  // Waits until the program's read(2) calls have taken Total bytes in all
  // (a count that starts before the first prompt); false after the limit.
  bool WaitUntilRead(std::size_t Total, std::chrono::milliseconds Limit = std::chrono::seconds(10));
  [[nodiscard]] std::size_t BytesRead() const;
  // Waits for the program to end and for all it showed or piped (what is
  // held is read only after the end), and returns its status (as in
  // Result); -1 while it still runs at the limit.
  // Throws when it ended but its output was still not all read by then.
  int Finish(std::chrono::milliseconds Limit = std::chrono::seconds(10));
  [[nodiscard]] const std::string& Screen() const { return Shown; }
  [[nodiscard]] const std::string& PipedOutput() const { return Piped; }
  [[nodiscard]] const std::string& PipedErrors() const { return PipedErr; }

 private:
  bool ReadSome(std::chrono::milliseconds Limit);
  // Reads what is not held for a moment, between two looks at the program.
  void Pause();

  [[nodiscard]] bool AllRead() const;

  int Master = -1;
  // The harness's ends of the streams that are pipes; -1 when not (or no
  // longer) open.
  int InputPipe = -1;
  int OutputPipe = -1;
  int ErrorPipe = -1;
  bool OutputPiped = false;
  bool ScreenClosed = false;   // the program's side of the terminal is gone
  bool Held[3] = {};           // by Side: not read until released
  std::size_t Filler[2] = {};  // the '#' still to drop from the output and error pipes
  pid_t Child = -1;
  std::string Shown;
  std::string Drawn;  // under wine: the bytes as drawn, escape sequences and all
  std::string Piped;
  std::string PipedErr;
  bool Ended = false;
};

}  // namespace harness
