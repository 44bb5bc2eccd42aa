// SPDX-License-Identifier: MIT
// A model of the console's rules, built from the number syntax, the line
// rules, the screen rules and the rules for lost output and Ctrl+C alone:
// a dialogue's model states its statements in order, and the console model
// predicts every byte each stream takes, the status, the report and the
// statement it names. It runs a system of its own, the same kind as the one
// the dialogue runs on, to know which bytes that system takes and when it
// brings a Ctrl+C; what the program does about them is the model's.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memory_platform.hpp"
#include "texts.hpp"

namespace model {

using textdialogue::platform::Stream;

// The value of a whole token (at most its first 32 characters), or nothing
// when it is no number: written with std::from_chars rather than digit by digit.
inline std::optional<std::int16_t> NumberOf(std::string_view Token) {
  bool Negative = false;
  if (!Token.empty() && (Token[0] == '+' || Token[0] == '-')) {
    Negative = Token[0] == '-';
    Token.remove_prefix(1);
  }
  int Base = 10;
  std::uint64_t Limit = std::uint64_t{1} << 31U;  // decimal stays below it
  if (!Token.empty() && Token[0] == '$') {
    Base = 16;
    Limit = std::uint64_t{1} << 32U;
    Token.remove_prefix(1);
  }
  std::uint64_t Magnitude = 0;
  const auto [End, Error] =
      std::from_chars(Token.data(), Token.data() + Token.size(), Magnitude, Base);
  if (Token.empty() || Error != std::errc{} || End != Token.data() + Token.size() ||
      Magnitude >= Limit) {
    return std::nullopt;
  }
  const std::uint64_t Bits = Negative ? 0 - Magnitude : Magnitude;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(Bits & 0xFFFFU));
}

inline bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

inline void AppendInteger(std::string& To, int Value) {
  char Digits[8];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Value);
  To.append(Digits, Result.ptr);
}

// The rules a prediction leaned on, so that a mismatch tells which it is about.
enum Rule : unsigned {
  LostOutput,          // 101, naming the write statement of the first byte not taken
  FailedRead,          // 100 at the read statement, also after data
  InterruptAtWait,     // Ctrl+C while waiting: pending output, line end, 255, no report
  FirstPressFinishes,  // a first Ctrl+C lets a blocked write finish, then 255
  ReportSurvives,      // a first Ctrl+C in the report lets it finish: its number
  SecondPressGivesUp,  // a second Ctrl+C gives up the blocked write: 255
  OwedLineEnd,         // input at a terminal ended mid-line: one line end is owed
  ReportAtLineStart,   // a report on a terminal starts at a line start
  InterruptLineEnd,    // after Ctrl+C one line end, to output or else error, if a terminal
  CursorOnTerminals,   // bytes to or from a stream that is no terminal never move the cursor
  PressAnyMoment,      // Ctrl+C while running: the output so far, line end, 255, no report
  RuleCount,
};

inline constexpr std::array<std::string_view, RuleCount> RuleNames{
    "lost output: 101 at the write statement of the first byte not taken",
    "failed read: 100 at the read statement, also after data",
    "Ctrl+C while waiting: pending output, line end, 255, no report",
    "a first Ctrl+C lets the blocked write finish, then 255",
    "a first Ctrl+C in the report lets it finish, status its number",
    "a second Ctrl+C gives up the blocked write, 255, nothing more to that stream",
    "input at a terminal ended mid-line: one line end owed to the next terminal stream",
    "a report on a terminal starts at a line start",
    "after Ctrl+C one line end, to output or else error, if a terminal",
    "bytes to or from a stream that is no terminal never move the cursor",
    "Ctrl+C while the program runs: all output written before it, a line end, 255, no report",
};

// How much of each stream's text was out at a moment.
struct Moment {
  std::size_t Output;
  std::size_t Error;
  auto operator<=>(const Moment&) const = default;
};

// What the dialogue should write and how it should end.
struct Expected {
  std::string Output;
  std::string Error;
  std::size_t PlaceAt = 0;  // where the report's place stands in Error
  int Status = 0;
  std::size_t Used = 0;  // input taken, at a normal end
  int Statement = -1;    // the statement the report names, counted per dialogue
  unsigned Rules = 0;    // the rules the prediction took, as bits
  // For a Ctrl+C pressed while the program runs, at a moment the model does
  // not know: how much of Output and Error the program had written at each
  // moment that may have seen it first, and the line end it then owes the
  // screen on each stream.
  std::vector<Moment> Moments;
  std::string_view OutputLineEnd;
  std::string_view ErrorLineEnd;
  // Such a Ctrl+C may also come while the report goes out: when that is to
  // no terminal, the screen shows its ^C, and output then ends in one more
  // line end than Output has.
  bool LineEndIfPressed = false;
};

// The console as its rules describe it. Each call is one statement, given
// with the number the dialogue counts it by; a call that returns false has
// ended the program, and Result then tells how.
class Console {
 public:
  // Starts over on Typed and the system With, keeping the texts' room.
  void Start(std::string_view NewTyped, const memory::System& With) {
    Typed = NewTyped;
    System.Start(Typed, With);
    At = 0;
    InputEnded = false;
    Pending.clear();
    Handed = 0;
    Limit = With.Limit[0];
    AtLineStart = true;
    EveryByteAtLineStart = true;
    LineEndOwed = false;
    Over = false;
    Want.PlaceAt = 0;
    Want.Status = 0;
    Want.Used = 0;
    Want.Statement = -1;
    Want.Rules = 0;
    PressAtLook = With.PressAtLook;
    Checks = 0;
    Want.Moments.clear();
    Want.LineEndIfPressed = false;
    // The same screen as for any Ctrl+C: no stream stalls on such a system.
    const bool OutputShown = With.Terminal[static_cast<std::size_t>(Stream::Output)];
    const bool ErrorShown = With.Terminal[static_cast<std::size_t>(Stream::Error)];
    Want.OutputLineEnd = OutputShown ? "\n" : "";
    Want.ErrorLineEnd = !OutputShown && ErrorShown ? "\n" : "";
  }

  // A write statement.
  bool Write(std::string_view Text, int Statement) {
    if (Over) {
      return false;
    }
    if (LineEndOwed && System.IsTerminal(Stream::Output)) {
      LineEndOwed = false;
      Put("\n");
    }
    if (!Put(Text)) {
      return false;
    }
    // Bytes past the limit are refused whenever they go out; the statement
    // that handed over the first of them is the one that failed.
    if (Handed > Limit) {
      Take(LostOutput);
      EndWithError(101, Statement);
      return false;
    }
    Checked();
    return true;
  }

  // A read statement: each number, then the rest of the line.
  bool Read(std::span<std::int16_t> Values, int Statement) {
    if (Over) {
      return false;
    }
    for (std::int16_t& Value : Values) {
      for (;;) {
        while (At < System.Delivered() && IsBlank(Typed[At])) {
          ++At;
        }
        if (At < System.Delivered()) {
          break;
        }
        if (!More(Statement, true)) {
          return false;
        }
      }
      const std::size_t Start = At;
      for (;;) {
        while (At < System.Delivered() && !IsBlank(Typed[At])) {
          ++At;
        }
        if (At < System.Delivered() || !More(Statement, false)) {
          break;
        }
      }
      if (Over) {
        return false;
      }
      const auto Got = NumberOf({Typed.data() + Start, std::min<std::size_t>(At - Start, 32)});
      if (!Got) {
        EndWithError(106, Statement);
        return false;
      }
      Value = *Got;
    }
    for (;;) {
      if (const void* LineEnd = std::memchr(Typed.data() + At, '\n', System.Delivered() - At)) {
        At = static_cast<std::size_t>(static_cast<const char*>(LineEnd) - Typed.data()) + 1;
        break;
      }
      At = System.Delivered();
      if (!More(Statement, false)) {
        break;
      }
    }
    if (Over) {
      return false;
    }
    Checked();
    return true;
  }

  // The normal end after the last statement.
  const Expected& Finish() {
    if (!Over && Flush() && PayOwedAtEnd()) {
      Checked();
      Over = true;
      Want.Used = At;
    }
    return Result();
  }

  const Expected& Result() {
    Want.Output = System.Shown(Stream::Output);
    Want.Error = System.Shown(Stream::Error);
    return Want;
  }

 private:
  static constexpr std::size_t OutputRoom = std::size_t{64} * 1024;  // the console's buffer

  void Take(Rule Which) { Want.Rules |= 1U << Which; }

  // A statement's check is over, or the end's line end is out: a Ctrl+C
  // pressed by now ends the program here, after all it wrote. Every check
  // looks once at least, so a press at look N is seen by the check of
  // statement N + 1 at the latest.
  void Checked() {
    if (PressAtLook != memory::Never && Checks++ <= PressAtLook) {
      Take(PressAnyMoment);
      Want.Moments.push_back({System.Shown(Stream::Output).size() + Pending.size(),
                              System.Shown(Stream::Error).size()});
    }
  }

  enum class Pressed { No, Finished, GaveUp };

  // One write to the system, given up at a Ctrl+C when one came before it,
  // else at the second.
  Pressed Send(Stream To, std::string_view Data) {
    const int Before = System.Presses();
    const std::size_t Taken = System.Write(To, Data, Before > 0 ? Before + 1 : 2);
    if (Taken > 0) {
      EveryByteAtLineStart = Data[Taken - 1] == '\n';
      if (System.IsTerminal(To)) {
        AtLineStart = EveryByteAtLineStart;
      }
    }
    if (System.Presses() == Before) {
      return Pressed::No;
    }
    if (Before > 0 || Taken < Data.size()) {
      Take(SecondPressGivesUp);
      return Pressed::GaveUp;
    }
    return Pressed::Finished;
  }

  // A write while the program runs: the first Ctrl+C during it ends the
  // program once the write is over. False when it has ended.
  bool SendRunning(Stream To, std::string_view Data) {
    const Pressed Got = Send(To, Data);
    if (Got == Pressed::Finished) {
      Take(FirstPressFinishes);
    }
    if (Got != Pressed::No) {
      EndInterrupted();
      return false;
    }
    return true;
  }

  // Output collects until the program waits for input, the buffer is full
  // or the program ends.
  bool Put(std::string_view Text) {
    while (!Text.empty()) {
      if (Pending.size() == OutputRoom && !Flush()) {
        return false;
      }
      const std::size_t Count = std::min(Text.size(), OutputRoom - Pending.size());
      Pending.append(Text.data(), Count);
      Handed += Count;
      Text.remove_prefix(Count);
    }
    return true;
  }

  // False when Ctrl+C came while the output was blocked: the program has ended.
  bool Flush() {
    if (Pending.empty()) {
      return true;
    }
    const bool Running = SendRunning(Stream::Output, Pending);
    Pending.clear();
    return Running;
  }

  // Input for a read statement that needs more: false when there is none.
  // A token already begun ends at the end of input; without one that is 100.
  bool More(int Statement, bool NeedToken) {
    if (InputEnded) {
      // Asked for again at a terminal, input ends there again: a prompt
      // written since, left mid-line, owes its line end.
      if (System.IsTerminal(Stream::Input)) {
        if (!Flush()) {
          return false;
        }
        if (!AtLineStart) {
          Take(OwedLineEnd);
          LineEndOwed = true;
        }
      }
      if (NeedToken) {
        EndWithError(100, Statement);
      }
      return false;
    }
    if (!Flush()) {
      return false;
    }
    const std::size_t From = System.Delivered();
    const textdialogue::platform::ReadResult Got = System.Read(OutputRoom);
    switch (Got.Kind) {
      case textdialogue::platform::ReadResult::Data:
        EveryByteAtLineStart = Typed[From + Got.Count - 1] == '\n';
        if (System.IsTerminal(Stream::Input)) {
          AtLineStart = EveryByteAtLineStart;
        }
        return true;
      case textdialogue::platform::ReadResult::Interrupted:
        Take(InterruptAtWait);
        EndInterrupted();
        return false;
      case textdialogue::platform::ReadResult::Failed:
      case textdialogue::platform::ReadResult::End:
        break;
    }
    InputEnded = true;
    NoteCursor(Stream::Input);
    if (System.IsTerminal(Stream::Input) && !AtLineStart) {
      Take(OwedLineEnd);
      LineEndOwed = true;
    }
    if (Got.Kind == textdialogue::platform::ReadResult::Failed) {
      Take(FailedRead);
      EndWithError(100, Statement);
    } else if (NeedToken) {
      EndWithError(100, Statement);
    }
    return false;
  }

  // A line end that the cursor decides for Which would differ if every
  // byte moved it.
  void NoteCursor(Stream Which) {
    if (System.IsTerminal(Which) && AtLineStart != EveryByteAtLineStart) {
      Take(CursorOnTerminals);
    }
  }

  // The terminal stream a line end for the screen goes to, if any: nothing
  // goes to one that would never take it.
  [[nodiscard]] std::optional<Stream> Screen() const {
    for (const Stream To : {Stream::Output, Stream::Error}) {
      if (System.IsTerminal(To)) {
        if (System.Stuck(To)) {
          return std::nullopt;
        }
        return To;
      }
    }
    return std::nullopt;
  }

  // The line end after Ctrl+C, which also pays one still owed: the screen
  // needs one to start the next line, as before a report.
  void LineEndToScreen() {
    LineEndOwed = false;
    if (const auto To = Screen()) {
      Send(*To, "\n");
    }
  }

  // A line end still owed goes out just before the end. False when a
  // first Ctrl+C came during it: the program has ended.
  bool PayOwedAtEnd() {
    if (!LineEndOwed || !Screen()) {
      return true;
    }
    LineEndOwed = false;
    return SendRunning(*Screen(), "\n");
  }

  // Ctrl+C's end, after the pending output: a line end, 255, no report.
  void EndInterrupted() {
    Over = true;
    Want.Status = 255;
    Take(InterruptLineEnd);
    LineEndToScreen();
  }

  // The pending output, then the report on a line of its own.
  void EndWithError(int Number, int Statement) {
    Over = true;
    if (!Flush()) {
      return;
    }
    std::string Report;
    NoteCursor(Stream::Error);
    if (System.IsTerminal(Stream::Error) && !AtLineStart) {
      Take(ReportAtLineStart);
      LineEndOwed = false;
      Report += '\n';
    }
    const std::string_view Unknown = "????:????";  // checked apart, by statement
    const std::string Text = texts::Report(Number, Unknown);
    Want.PlaceAt = System.Shown(Stream::Error).size() + Report.size() + Text.find(Unknown);
    Report += Text;
    Want.Status = Number;
    Want.Statement = Statement;
    switch (Send(Stream::Error, Report)) {
      case Pressed::No:
        break;
      case Pressed::Finished:
        Take(ReportSurvives);
        break;
      case Pressed::GaveUp:
        EndInterrupted();
        return;
    }
    // A Ctrl+C shown while the report went elsewhere ends its line too.
    if (!System.IsTerminal(Stream::Error) && System.Presses() > 0) {
      Take(InterruptLineEnd);
      LineEndOwed = true;
    }
    if (PressAtLook != memory::Never && !LineEndOwed && !System.IsTerminal(Stream::Error) &&
        Screen() == Stream::Output) {
      Want.LineEndIfPressed = true;
    }
    // The end is the report's now: a Ctrl+C during the line end still owed
    // after it changes nothing but that line end.
    if (LineEndOwed) {
      LineEndOwed = false;
      if (const auto To = Screen()) {
        Send(*To, "\n");
      }
    }
  }

  std::string_view Typed;
  memory::Machine System;
  std::size_t At = 0;
  bool InputEnded = false;
  std::string Pending;
  std::size_t Handed = 0;             // bytes handed to output, out or pending
  std::size_t Limit = memory::Never;  // output refuses what comes after this many bytes
  bool AtLineStart = true;
  bool EveryByteAtLineStart = true;  // as if every stream were the screen
  bool LineEndOwed = false;
  bool Over = false;
  std::size_t PressAtLook = memory::Never;
  std::size_t Checks = 0;  // statements whose check is over
  Expected Want;
};

}  // namespace model
