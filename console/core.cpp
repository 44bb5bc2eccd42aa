// SPDX-License-Identifier: MIT
// The console streams through two fixed buffers: input is taken a byte at a
// time from the input buffer and never held as a whole line or token; output
// collects in the output buffer and goes out before the program can block on
// input, when the buffer is full, and at the end. Everything the system does
// is behind platform.hpp; nothing here includes an OS header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "console.hpp"
#include "platform.hpp"

namespace textdialogue {
namespace {

using platform::Stream;

constexpr std::size_t BufferSize = std::size_t{64} * 1024;
constexpr unsigned TokenCharacters = 32;  // the rest of a longer token is ignored

unsigned char InputBuffer[BufferSize];
char OutputBuffer[BufferSize];

// Output goes out lazily, so a write that fails is noticed at a later
// statement. The report still names the statement that wrote the first byte
// the system did not take: each checked statement's pending output is a row
// (its place, and where its output ends in the buffer), one row for checks
// of one place in a row. The latest row is kept apart, so that a prompt
// asked again and again only moves CheckedLength; a full table is flushed
// early.
struct PendingWrite {
  Place Where;
  std::size_t End;
};
constexpr std::size_t MostPendingWrites = 8;

// The screen. Whether a stream is the terminal costs a system call to ask,
// so the bytes only leave a trail and the rules are applied when they must
// decide (at the end of input, at a report, at the end):
// - The cursor starts at a line start and follows every byte written to a
//   stream that is the terminal and, when input is the terminal, what the
//   terminal echoed of the bytes read: all of them, or with echo off none
//   but (with echonl) the line end. Other streams never move it.
// - A line that input already held when a prompt went out to the terminal
//   was echoed before the prompt: reading it moves the cursor no further.
//   A terminal hands over whole lines, so a look just before the flush
//   tells; a line finished during the flush itself passes for typed after.
// - Input at the terminal that ends with the cursor mid-line owes the screen
//   one line end: it goes to the next terminal stream written, before what
//   goes there, or else just before the end, to output if that is the
//   terminal, else to error if that is. A Ctrl+Z line ends input after its
//   Enter was shown (its bytes count as read), so it owes nothing.
// - A report on error at the terminal starts at a line start: one line end
//   goes first when the cursor is mid-line, owed or not.
// - A read at a prompt after input ended finds it ended there: a prompt
//   left mid-line owes one line end as above.
// - After Ctrl+C (echoed as ^C) one line end follows the pending output, to
//   output if that is the terminal, else to error if that is; it is also
//   the owed one. A Ctrl+C that let a report written elsewhere finish gets
//   one on output when the terminal showed it as ^C.
// - Ctrl+C that gives up a stream gives up every stream leading to the
//   same device.
// - Pipes and files get only the program's own bytes.
// Error is written only on the way out, when no decision is left that its
// bytes could change: only input and output leave a trail.
enum class Known : unsigned char { Unasked, Yes, No };

// All the console knows of one run, which Open resets in one statement. The
// two buffers stay outside (clearing them at every start would cost more
// than a dialogue), and so does the end handler, which outlives Open.
struct State {
  int Status = 0;  // what IoStatus() returns

  // Input: the unread bytes of the input buffer.
  struct {
    const unsigned char* Next = InputBuffer;
    const unsigned char* End = InputBuffer;
    bool Ended = false;  // no more will come
  } Input;

  // Output: the bytes in the output buffer, and the places of the
  // statements that wrote them.
  struct {
    std::size_t Length = 0;
    PendingWrite Pending[MostPendingWrites] = {};  // the rows before the latest
    std::size_t PendingCount = 0;
    Place Latest{};                 // the latest row's place
    std::size_t CheckedLength = 0;  // the latest row's end, or 0 when there is no row
    Place Lost{};
    bool WriteLost = false;  // Lost's output was lost: the report names it
  } Output;

  // The screen's trail.
  struct {
    bool InputIsLatest = false;  // bytes were read after the last ones written
    bool InputEndsLine = true;   // the last bytes read ended a line (or none were)
    bool OutputEndsLine = true;  // the same for the bytes written
    bool LineEndRead = false;    // a line end was read after the last bytes written
    Known Terminal[3] = {};      // by Stream: whether it is the terminal, once asked
    bool EchoAsked[3] = {};      // by Stream: Echo holds its terminal's echo
    platform::Echo Echo[3] = {};
    bool LineEndOwed = false;  // by input that ended mid-line, or by Ctrl+C
  } Screen;

  // The end.
  struct {
    bool UnderWay = false;  // no second end may start
    // The end handler was called: every call does nothing until Open, so
    // that a handler calling back into the console cannot end it again.
    bool HandedOver = false;
    int Status = 0;       // the status handed over
    bool Closed = false;  // Close returned: a second one closes nothing
    // By Stream: Ctrl+C gave up a write there. Nothing more goes to it, so
    // that no further write can block the end again.
    bool GivenUp[3] = {};
  } Ending;
} Io;

void Passed(Stream Through, unsigned char Last) {
  if (Through == Stream::Input) {
    Io.Screen.InputEndsLine = Last == '\n';
    Io.Screen.LineEndRead = Io.Screen.LineEndRead || Io.Screen.InputEndsLine;
    Io.Screen.InputIsLatest = true;
  } else if (Through == Stream::Output) {
    Io.Screen.OutputEndsLine = Last == '\n';
    Io.Screen.InputIsLatest = false;
    Io.Screen.LineEndRead = false;
  }
}

bool& GivenUpOn(Stream Which) { return Io.Ending.GivenUp[static_cast<int>(Which)]; }

bool OnScreen(Stream Which) {
  Known& Answer = Io.Screen.Terminal[static_cast<int>(Which)];
  if (Answer == Known::Unasked) {
    Answer = platform::IsTerminal(Which) ? Known::Yes : Known::No;
  }
  return Answer == Known::Yes;
}

// The echo of the terminal that Which is, asked once.
const platform::Echo& TerminalEcho(Stream Which) {
  const auto Index = static_cast<int>(Which);
  if (!Io.Screen.EchoAsked[Index]) {
    Io.Screen.Echo[Index] = platform::EchoOf(Which);
    Io.Screen.EchoAsked[Index] = true;
  }
  return Io.Screen.Echo[Index];
}

// Where the latest bytes on the terminal left the cursor; a stream is asked
// about only when the answer matters.
bool AtLineStart() {
  if (Io.Screen.InputIsLatest && OnScreen(Stream::Input)) {
    const platform::Echo& Shown = TerminalEcho(Stream::Input);
    if (Shown.Typed) {
      return Io.Screen.InputEndsLine;
    }
    if (Shown.LineEnd && Io.Screen.LineEndRead) {
      return true;
    }
  }
  if (OnScreen(Stream::Output)) {
    return Io.Screen.OutputEndsLine;
  }
  return !OnScreen(Stream::Input) || Io.Screen.InputEndsLine || !TerminalEcho(Stream::Input).Typed;
}

// Input at the terminal ended with the cursor where the trail left it.
void InputEndedHere() { Io.Screen.LineEndOwed = OnScreen(Stream::Input) && !AtLineStart(); }

[[noreturn]] void LeaveProcess(int ExitStatus) { platform::Leave(ExitStatus); }
EndHandler End = LeaveProcess;

[[noreturn]] void EndProgram(int ExitStatus) {
  Io.Ending.UnderWay = true;
  Io.Ending.HandedOver = true;
  Io.Ending.Status = ExitStatus;
  // A set status makes reads and writes do nothing.
  Io.Status = ExitStatus;
  // A handler of the program's own goes on with the process as it was.
  if (End != LeaveProcess) {
    platform::GiveBack();
  }
  End(ExitStatus);
  platform::Leave(ExitStatus);  // the handler returned: the default end
}

[[noreturn]] void EndInterrupted();

bool InterruptCame() { return platform::InterruptCount() != 0; }

// The two presses of Ctrl+C, one rule for every system: a write that the
// first finds waiting finishes, and ends the program after it; the second
// gives it up. Once one has come, the next gives up whatever is still being
// written, the report too. The platform only counts presses and stops
// waiting at the count given here.
unsigned GiveUpAt() {
  const unsigned Heard = platform::InterruptCount();
  return Heard == 0 ? 2 : Heard + 1;
}

// Ctrl+C gave up a write to Which: nothing more goes there, by any stream.
void GiveUp(Stream Which) {
  GivenUpOn(Which) = true;
  const Stream Other = Which == Stream::Output ? Stream::Error : Stream::Output;
  if (!GivenUpOn(Other) && platform::SameDevice(Which, Other)) {
    GivenUpOn(Other) = true;
  }
}

// Writes the bytes; how many the system took.
std::size_t WriteAll(Stream To, const char* Data, std::size_t Length) {
  if (GivenUpOn(To)) {
    return 0;
  }
  const std::size_t Taken = platform::Write(To, Data, Length, GiveUpAt());
  if (Taken < Length && InterruptCame()) {
    GiveUp(To);
  }
  if (!Io.Ending.UnderWay && InterruptCame()) {
    EndInterrupted();
  }
  return Taken;
}

// Pays a line end owed to the screen, when To is the terminal.
void StartOnNewLine(Stream To) {
  if (Io.Screen.LineEndOwed && OnScreen(To)) {
    Io.Screen.LineEndOwed = false;
    const std::size_t Taken = WriteAll(To, platform::LineEnd.data(), platform::LineEnd.size());
    if (Taken > 0) {
      Passed(To, '\n');
    }
  }
}

// Pays it just before the end, when nothing else is to be written.
void EndOnNewLine() {
  StartOnNewLine(Stream::Output);
  StartOnNewLine(Stream::Error);
}

// The place of the row that holds output byte Offset; false when no
// checked statement wrote it, so the check still to come names it.
bool FindWriter(std::size_t Offset, Place& Writer) {
  for (std::size_t Row = 0; Row < Io.Output.PendingCount; ++Row) {
    if (Io.Output.Pending[Row].End > Offset) {
      Writer = Io.Output.Pending[Row].Where;
      return true;
    }
  }
  Writer = Io.Output.Latest;
  return Io.Output.CheckedLength > Offset;
}

void Flush() {
  if (Io.Output.Length == 0) {
    return;
  }
  StartOnNewLine(Stream::Output);
  const std::size_t Length = Io.Output.Length;
  Io.Output.Length = 0;
  const std::size_t Taken = WriteAll(Stream::Output, OutputBuffer, Length);
  if (Taken > 0) {
    Passed(Stream::Output, static_cast<unsigned char>(OutputBuffer[Taken - 1]));
  }
  if (Taken < Length) {
    if (Io.Ending.UnderWay && InterruptCame()) {
      EndProgram(Interrupted);  // given up by a second Ctrl+C: nothing more is shown
    }
    // Output of a statement checked before the error now pending would have
    // failed first, had every statement flushed: that loss is the error.
    if (Io.Status != WriteFailed) {
      const bool Earlier = FindWriter(Taken, Io.Output.Lost);
      if (Earlier || Io.Status == 0) {
        Io.Status = WriteFailed;
        Io.Output.WriteLost = Earlier;
      }
    }
  }
  Io.Output.PendingCount = 0;
  Io.Output.Latest = {};
  Io.Output.CheckedLength = 0;
}

[[noreturn]] void EndInterrupted() {
  Io.Ending.UnderWay = true;
  Flush();
  // The terminal echoed ^C after whatever was shown: the shell's prompt
  // starts on a new line.
  Io.Screen.LineEndOwed = true;
  EndOnNewLine();
  EndProgram(Interrupted);
}

char* PutHex4(char* To, unsigned Value) {
  constexpr const char* Digits = "0123456789ABCDEF";
  for (int Shift = 12; Shift >= 0; Shift -= 4) {
    *To++ = Digits[(Value >> static_cast<unsigned>(Shift)) & 0xFU];
  }
  return To;
}

template <typename Unsigned>
char* PutDecimal(char* To, Unsigned Value) {
  char Digits[std::numeric_limits<Unsigned>::digits10 + 1];
  int Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count > 0) {
    *To++ = Digits[--Count];
  }
  return To;
}

// The first field of a place: a 16-bit hash of the source file's base name,
// so that the build folder does not change it; 0 for a place with no file.
unsigned FileNameHash(const char* File) {
  if (File == nullptr) {
    return 0;
  }
  const char* Base = File;
  for (const char* C = File; *C != '\0'; ++C) {
    if (*C == '/' || *C == '\\') {
      Base = C + 1;
    }
  }
  std::uint32_t Hash = 2166136261U;
  for (const char* C = Base; *C != '\0'; ++C) {
    Hash = (Hash ^ static_cast<unsigned char>(*C)) * 16777619U;
  }
  return (Hash >> 16U) ^ (Hash & 0xFFFFU);
}

// Never inlined: its buffer would bring a stack guard into CheckIo, which
// runs after every statement.
[[noreturn, gnu::cold, gnu::noinline]] void EndWithError(int Number, Place Where) {
  Io.Ending.UnderWay = true;
  Flush();
  if (OnScreen(Stream::Error) && !AtLineStart()) {
    Io.Screen.LineEndOwed = true;
  }
  StartOnNewLine(Stream::Error);
  char Report[64];
  char* To = Report;
  const std::string_view Start = "Runtime error ";
  To = std::copy(Start.begin(), Start.end(), To);
  To = PutDecimal(To, static_cast<unsigned>(Number));
  const std::string_view At = " at ";
  To = std::copy(At.begin(), At.end(), To);
  To = PutHex4(To, FileNameHash(Where.File));
  *To++ = ':';
  To = PutHex4(To, Where.Line & 0xFFFFU);
  *To++ = '.';
  // Written as any blocked write: the first Ctrl+C lets it finish, the next
  // gives up on it, and then the status says Ctrl+C, not the unseen error.
  // The platform writes the report itself, so it is marked given up here.
  if (!GivenUpOn(Stream::Error)) {
    const bool Shown =
        platform::ShowReport({Report, static_cast<std::size_t>(To - Report)}, GiveUpAt());
    if (!Shown && InterruptCame()) {
      GiveUp(Stream::Error);
    }
  }
  if (GivenUpOn(Stream::Error)) {
    EndInterrupted();
  }
  // A Ctrl+C while the report went elsewhere: the ^C that the terminal
  // showed is the last thing on it.
  if (!OnScreen(Stream::Error) && OnScreen(Stream::Output) && InterruptCame() &&
      TerminalEcho(Stream::Output).Control) {
    Io.Screen.LineEndOwed = true;
  }
  EndOnNewLine();
  EndProgram(Number);
}

// The error of a statement checked at Where, or of the one whose output was
// lost. Apart, so that a check passes its place in registers.
[[noreturn, gnu::cold, gnu::noinline]] void EndWithPendingError(Place Where) {
  // The output before the report goes out as any other: a Ctrl+C while it
  // is blocked ends the program there, and a loss there may be the error.
  Flush();
  EndWithError(Io.Status, Io.Output.WriteLost ? Io.Output.Lost : Where);
}

// A check that finds Ctrl+C or an error ends the program, unless the end
// was handed over already: a handler's own checks do nothing.
[[gnu::cold, gnu::noinline]] void EndAtCheck(Place Where) {
  if (Io.Ending.HandedOver) {
    return;
  }
  if (InterruptCame()) {
    EndInterrupted();
  }
  EndWithPendingError(Where);
}

// Refills the input buffer; false at end of input or when the status is set.
bool Fill() {
  if (Io.Status != 0) {
    return false;
  }
  if (Io.Input.Ended) {
    if (OnScreen(Stream::Input)) {
      Flush();  // the prompt, as at any end of input
      InputEndedHere();
    }
    return false;
  }
  // What the user must see goes out before the program waits for input; a
  // line typed before it was echoed before it.
  const bool TypedAhead = Io.Output.Length != 0 && OnScreen(Stream::Input) &&
                          OnScreen(Stream::Output) && platform::InputWaiting();
  Flush();
  if (Io.Status != 0) {
    return false;
  }
  const platform::ReadResult Got = platform::Read(InputBuffer, BufferSize);
  switch (Got.Kind) {
    case platform::ReadResult::Data:
      Io.Input.Next = InputBuffer;
      Io.Input.End = InputBuffer + Got.Count;
      if (!TypedAhead) {
        Passed(Stream::Input, Io.Input.End[-1]);
      }
      return true;
    case platform::ReadResult::Interrupted:
      EndInterrupted();
    case platform::ReadResult::Failed:
      Io.Status = EndOfInput;
      break;
    case platform::ReadResult::End:
      if (Got.Count > 0) {
        Passed(Stream::Input, InputBuffer[Got.Count - 1]);
      }
      break;
  }
  Io.Input.Ended = true;
  InputEndedHere();
  return false;
}

[[gnu::noinline]] void PutInPieces(const char* Data, std::size_t Length) {
  while (Io.Status == 0 && Length > 0) {
    if (Io.Output.Length == BufferSize) {
      Flush();
      continue;
    }
    const std::size_t Room = BufferSize - Io.Output.Length;
    const std::size_t Count = Length < Room ? Length : Room;
    std::memcpy(OutputBuffer + Io.Output.Length, Data, Count);
    Io.Output.Length += Count;
    Data += Count;
    Length -= Count;
  }
}

void Put(const char* Data, std::size_t Length) {
  // A prompt nearly always fits in the room left: one copy, which the
  // compiler unrolls for a text of known length. Not memcpy: with the C
  // library's checks on, that becomes a call to a checking copy, whose
  // bound is the room tested here.
  if (Io.Status == 0 && Length <= BufferSize - Io.Output.Length) {
    std::copy_n(Data, Length, OutputBuffer + Io.Output.Length);
    Io.Output.Length += Length;
    return;
  }
  PutInPieces(Data, Length);
}

// A new latest row for the output written since the last one, flushing
// instead when the table is full.
[[gnu::noinline]] void AddPendingWrite(Place Where) {
  if (Io.Output.CheckedLength != 0) {
    if (Io.Output.PendingCount == MostPendingWrites) {
      Flush();
      return;
    }
    Io.Output.Pending[Io.Output.PendingCount++] = {Io.Output.Latest, Io.Output.CheckedLength};
  }
  Io.Output.Latest = Where;
  Io.Output.CheckedLength = Io.Output.Length;
}

// The output since the latest row is Where's.
void NoteWrite(Place Where) {
  if (Io.Output.Latest.Line == Where.Line && Io.Output.Latest.File == Where.File) {
    Io.Output.CheckedLength = Io.Output.Length;
    return;
  }
  AddPendingWrite(Where);
}

bool IsBlank(unsigned char C) { return C <= ' '; }

// The number syntax, fed one character at a time.
class NumberReader {
 public:
  void Feed(unsigned char C) {
    switch (Stage) {
      case Start:
        if (C == '+' || C == '-') {
          Negative = C == '-';
          Stage = Signed;
          return;
        }
        [[fallthrough]];
      case Signed:
        if (C == '$') {
          Stage = Dollar;
        } else if (C >= '0' && C <= '9') {
          Stage = Decimal;
          Magnitude = C - '0';
        } else {
          Stage = Bad;
        }
        return;
      case Decimal:
        if (C >= '0' && C <= '9') {
          Magnitude = Magnitude * 10 + (C - '0');
          Stage = Magnitude < (std::uint64_t{1} << 31U) ? Decimal : Bad;
        } else {
          Stage = Bad;
        }
        return;
      case Dollar:
      case Hex: {
        const int Digit = HexDigit(C);
        if (Digit < 0) {
          Stage = Bad;
          return;
        }
        Magnitude = Magnitude * 16 + static_cast<std::uint64_t>(Digit);
        Stage = Magnitude <= 0xFFFFFFFFU ? Hex : Bad;
        return;
      }
      case Bad:
        return;
    }
  }

  [[nodiscard]] bool Valid() const { return Stage == Decimal || Stage == Hex; }

  // The low 16 bits of the signed value.
  [[nodiscard]] Integer16 Value() const {
    auto Bits = static_cast<std::uint32_t>(Magnitude);
    if (Negative) {
      Bits = 0U - Bits;
    }
    return static_cast<Integer16>(static_cast<std::uint16_t>(Bits));
  }

 private:
  static int HexDigit(unsigned char C) {
    if (C >= '0' && C <= '9') {
      return C - '0';
    }
    if (C >= 'a' && C <= 'f') {
      return C - 'a' + 10;
    }
    if (C >= 'A' && C <= 'F') {
      return C - 'A' + 10;
    }
    return -1;
  }

  enum { Start, Signed, Decimal, Dollar, Hex, Bad } Stage = Start;
  bool Negative = false;
  std::uint64_t Magnitude = 0;
};

// The usual answer, a few decimal digits with the blank after them already in
// the buffer, is read here at once instead of through the number machine.
bool TakeShortDecimal(Integer16& Value) {
  constexpr std::ptrdiff_t MostDigits = 9;  // too few to reach the decimal limit
  const unsigned char* const First = Io.Input.Next;
  const unsigned char* const Last =
      Io.Input.End - First > MostDigits ? First + MostDigits : Io.Input.End;
  const unsigned char* C = First;
  std::uint32_t Magnitude = 0;
  while (C < Last && static_cast<unsigned>(*C - '0') < 10) {
    Magnitude = Magnitude * 10 + static_cast<unsigned>(*C - '0');
    ++C;
  }
  if (C == First || C == Io.Input.End || !IsBlank(*C)) {
    return false;
  }
  Io.Input.Next = C;
  Value = static_cast<Integer16>(static_cast<std::uint16_t>(Magnitude));
  return true;
}

// Takes the token at Io.Input.Next through the number machine, refilling the
// buffer as the token goes on. Kept out of line so the short path stays lean.
[[gnu::noinline]] Integer16 ReadToken() {
  NumberReader Number;
  unsigned Counted = 0;
  for (;;) {
    while (Io.Input.Next < Io.Input.End && !IsBlank(*Io.Input.Next)) {
      if (Counted < TokenCharacters) {
        Number.Feed(*Io.Input.Next);
        ++Counted;
      }
      ++Io.Input.Next;
    }
    if (Io.Input.Next < Io.Input.End) {
      break;  // the blank after the token stays unread
    }
    const bool Refilled = Fill();
    if (!Refilled) {
      break;
    }
  }
  if (Io.Status != 0) {
    return 0;
  }
  if (!Number.Valid()) {
    Io.Status = BadNumber;
    return 0;
  }
  return Number.Value();
}

// Blanks and line ends first, reading further lines as needed; then the token.
[[gnu::noinline]] Integer16 SkipBlanksAndRead() {
  for (;;) {
    if (Io.Status != 0) {
      return 0;
    }
    const unsigned char* C = Io.Input.Next;  // in a register while it moves
    while (C < Io.Input.End && IsBlank(*C)) {
      ++C;
    }
    Io.Input.Next = C;
    if (C < Io.Input.End) {
      break;
    }
    const bool Refilled = Fill();
    if (!Refilled && Io.Status == 0) {
      Io.Status = EndOfInput;
    }
  }
  Integer16 Value = 0;
  const bool Short = TakeShortDecimal(Value);
  return Short ? Value : ReadToken();
}

// Out of line, so that the common case in SkipRestOfLine needs no stack frame.
[[gnu::noinline]] void SkipToLineEnd() {
  while (Io.Status == 0) {
    const void* LineEnd =
        std::memchr(Io.Input.Next, '\n', static_cast<std::size_t>(Io.Input.End - Io.Input.Next));
    if (LineEnd != nullptr) {
      Io.Input.Next = static_cast<const unsigned char*>(LineEnd) + 1;
      return;
    }
    Io.Input.Next = Io.Input.End;
    const bool Refilled = Fill();
    if (!Refilled) {
      return;
    }
  }
}

}  // namespace

void Open(int InputFd, int OutputFd, int ErrorFd) {
  // A console that is still open keeps none of its output back.
  if (!Io.Ending.UnderWay) {
    Flush();
  }
  Io = {};
  platform::Start(InputFd, OutputFd, ErrorFd);
}

int Close(Place Where) {
  if (Io.Ending.HandedOver || Io.Ending.Closed) {
    return Io.Ending.Status;
  }
  Flush();
  if (InterruptCame()) {
    EndInterrupted();
  }
  if (Io.Status == 0) {
    EndOnNewLine();  // while output is open; a report would take it instead
  }
  // Closing is the last chance to hear that written data was lost.
  const bool Closed = platform::CloseOutput();
  if (!Closed && Io.Status == 0) {
    Io.Status = WriteFailed;
  }
  CheckIo(Where);
  platform::EndNormally(static_cast<std::size_t>(Io.Input.End - Io.Input.Next));
  platform::GiveBack();
  Io.Ending.Closed = true;
  return 0;
}

void WriteText(std::string_view Text) { Put(Text.data(), Text.size()); }

void WriteChar(char C) { Put(&C, 1); }

void WriteInteger(Integer16 N) {
  // Room for a sign and any unsigned: the compiler cannot bound the digits
  // PutDecimal writes, and with the C library's checks on it warns of them.
  char Text[1 + 10];
  char* To = Text;
  int Value = N;
  if (Value < 0) {
    *To++ = '-';
    Value = -Value;
  }
  To = PutDecimal(To, static_cast<unsigned>(Value));
  Put(Text, static_cast<std::size_t>(To - Text));
}

namespace detail {

void WriteSigned(std::int64_t N) {
  char Text[1 + 20];
  char* To = Text;
  auto Magnitude = static_cast<std::uint64_t>(N);
  if (N < 0) {
    *To++ = '-';
    Magnitude = 0U - Magnitude;  // whole for the most negative value too
  }
  To = PutDecimal(To, Magnitude);
  Put(Text, static_cast<std::size_t>(To - Text));
}

void WriteUnsigned(std::uint64_t N) {
  char Text[20];
  char* const To = PutDecimal(Text, N);
  Put(Text, static_cast<std::size_t>(To - Text));
}

}  // namespace detail

void WriteLineEnd() { Put(platform::LineEnd.data(), platform::LineEnd.size()); }

Integer16 ReadInteger() {
  if (Io.Status != 0) {
    return 0;
  }
  // Most answers begin right where the last line ended.
  Integer16 Value = 0;
  const bool Short = TakeShortDecimal(Value);
  return Short ? Value : SkipBlanksAndRead();
}

std::optional<Integer16> TryReadInteger() {
  if (Io.Status != 0) {
    return Integer16{0};
  }
  const Integer16 Value = ReadInteger();
  // The token is read: only a number's status would end the program.
  if (Io.Status == BadNumber) {
    Io.Status = 0;
    return std::nullopt;
  }
  return Value;
}

void SkipRestOfLine() {
  // Most answers end right after their number.
  if (Io.Status == 0 && Io.Input.Next < Io.Input.End && *Io.Input.Next == '\n') {
    ++Io.Input.Next;
    return;
  }
  SkipToLineEnd();
}

int IoStatus() { return Io.Status; }

void CheckIo(Place Where) {
  if (Io.Output.Length != Io.Output.CheckedLength) {
    NoteWrite(Where);
  }
  if (InterruptCame() || Io.Status != 0) {
    EndAtCheck(Where);
  }
}

void SetEndHandler(EndHandler Handler) { End = Handler != nullptr ? Handler : LeaveProcess; }

}  // namespace textdialogue
