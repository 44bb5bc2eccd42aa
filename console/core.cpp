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

#include "console.hpp"
#include "platform.hpp"

namespace console {
namespace {

using platform::Stream;

constexpr std::size_t BufferSize = std::size_t{64} * 1024;
constexpr unsigned TokenCharacters = 32;  // the rest of a longer token is ignored

unsigned char InputBuffer[BufferSize];
char OutputBuffer[BufferSize];

int Status = 0;
const unsigned char* InputNext = InputBuffer;
const unsigned char* InputEnd = InputBuffer;
bool InputEnded = false;
std::size_t OutputLength = 0;
bool Ending = false;  // an end is under way: no second one may start

// Output goes out lazily, so a write that fails is noticed at a later
// statement. The report still names the first statement whose output was
// lost: the place of its check is kept while that output is pending.
bool WritePending = false;  // checked output not yet handed to the system
Place PendingWrite{};
bool WriteLost = false;  // PendingWrite's output was lost: the report names it

// Where the cursor stands on a terminal: after a line end, or not. When
// input at a terminal ends mid-line, the next text shown there starts on a
// new line, as it would after Enter. Whether input is a terminal is asked
// only then; until then the last byte read counts as if it were echoed.
bool AtLineStart = true;
bool LineEndOwed = false;

[[noreturn]] void LeaveProcess(int ExitStatus) { platform::Leave(ExitStatus); }
EndHandler End = LeaveProcess;

[[noreturn]] void EndProgram(int ExitStatus) {
  End(ExitStatus);
  platform::Leave(ExitStatus);  // a handler that returned broke its contract
}

[[noreturn]] void EndInterrupted();

// Writes all bytes; false when the stream refuses them. Ctrl+C while blocked
// here ends the program once these bytes are out; a second one while ending
// gives up on them.
bool WriteAll(Stream To, const char* Data, std::size_t Length) {
  const bool Written = platform::Write(To, Data, Length, Ending) == Length;
  if (!Ending && platform::InterruptPending()) {
    EndInterrupted();
  }
  return Written;
}

// Pays a line end owed to the screen, when To is where the screen is.
void StartOnNewLine(Stream To) {
  if (LineEndOwed && platform::IsTerminal(To)) {
    LineEndOwed = false;
    WriteAll(To, platform::LineEnd.data(), platform::LineEnd.size());
  }
}

void Flush() {
  if (OutputLength == 0) {
    return;
  }
  StartOnNewLine(Stream::Output);
  const std::size_t Length = OutputLength;
  OutputLength = 0;
  AtLineStart = OutputBuffer[Length - 1] == '\n';
  const bool Written = WriteAll(Stream::Output, OutputBuffer, Length);
  if (!Written && Status == 0) {
    Status = WriteFailed;
    WriteLost = WritePending;
  }
  WritePending = false;
}

[[noreturn]] void EndInterrupted() {
  Ending = true;
  Flush();
  // The terminal echoed ^C after whatever was shown: the shell's prompt
  // starts on a new line.
  LineEndOwed = true;
  StartOnNewLine(Stream::Output);
  EndProgram(Interrupted);
}

char* PutHex4(char* To, unsigned Value) {
  constexpr const char* Digits = "0123456789ABCDEF";
  for (int Shift = 12; Shift >= 0; Shift -= 4) {
    *To++ = Digits[(Value >> static_cast<unsigned>(Shift)) & 0xFU];
  }
  return To;
}

char* PutDecimal(char* To, unsigned Value) {
  char Digits[10];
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
// so that the build folder does not change it.
unsigned FileNameHash(const char* File) {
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
  Ending = true;
  Flush();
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
  platform::ShowReport({Report, static_cast<std::size_t>(To - Report)});
  EndProgram(Number);
}

// Refills the input buffer; false at end of input or when the status is set.
bool Fill() {
  if (Status != 0 || InputEnded) {
    return false;
  }
  // What the user must see goes out before the program waits for input.
  Flush();
  if (Status != 0) {
    return false;
  }
  const platform::ReadResult Got = platform::Read(InputBuffer, BufferSize);
  switch (Got.Kind) {
    case platform::ReadResult::Data:
      InputNext = InputBuffer;
      InputEnd = InputBuffer + Got.Count;
      AtLineStart = InputEnd[-1] == '\n';
      return true;
    case platform::ReadResult::Interrupted:
      EndInterrupted();
    case platform::ReadResult::Failed:
      Status = EndOfInput;
      break;
    case platform::ReadResult::End:
      break;
  }
  InputEnded = true;
  LineEndOwed = !AtLineStart && platform::IsTerminal(Stream::Input);
  return false;
}

[[gnu::noinline]] void PutInPieces(const char* Data, std::size_t Length) {
  while (Status == 0 && Length > 0) {
    if (OutputLength == BufferSize) {
      Flush();
      continue;
    }
    const std::size_t Room = BufferSize - OutputLength;
    const std::size_t Count = Length < Room ? Length : Room;
    std::memcpy(OutputBuffer + OutputLength, Data, Count);
    OutputLength += Count;
    Data += Count;
    Length -= Count;
  }
}

void Put(const char* Data, std::size_t Length) {
  // A prompt nearly always fits in the room left: one copy, which the
  // compiler unrolls for a text of known length. Not memcpy: with the C
  // library's checks on, that becomes a call to a checking copy, whose
  // bound is the room tested here.
  if (Status == 0 && Length <= BufferSize - OutputLength) {
    std::copy_n(Data, Length, OutputBuffer + OutputLength);
    OutputLength += Length;
    return;
  }
  PutInPieces(Data, Length);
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
  const unsigned char* const First = InputNext;
  const unsigned char* const Last = InputEnd - First > MostDigits ? First + MostDigits : InputEnd;
  const unsigned char* C = First;
  std::uint32_t Magnitude = 0;
  while (C < Last && static_cast<unsigned>(*C - '0') < 10) {
    Magnitude = Magnitude * 10 + static_cast<unsigned>(*C - '0');
    ++C;
  }
  if (C == First || C == InputEnd || !IsBlank(*C)) {
    return false;
  }
  InputNext = C;
  Value = static_cast<Integer16>(static_cast<std::uint16_t>(Magnitude));
  return true;
}

// Takes the token at InputNext through the number machine, refilling the
// buffer as the token goes on. Kept out of line so the short path stays lean.
[[gnu::noinline]] Integer16 ReadToken() {
  NumberReader Number;
  unsigned Counted = 0;
  for (;;) {
    while (InputNext < InputEnd && !IsBlank(*InputNext)) {
      if (Counted < TokenCharacters) {
        Number.Feed(*InputNext);
        ++Counted;
      }
      ++InputNext;
    }
    if (InputNext < InputEnd || !Fill()) {
      break;  // the blank after the token stays unread
    }
  }
  if (Status != 0) {
    return 0;
  }
  if (!Number.Valid()) {
    Status = BadNumber;
    return 0;
  }
  return Number.Value();
}

// Blanks and line ends first, reading further lines as needed; then the token.
[[gnu::noinline]] Integer16 SkipBlanksAndRead() {
  for (;;) {
    if (Status != 0) {
      return 0;
    }
    const unsigned char* C = InputNext;  // in a register while it moves
    while (C < InputEnd && IsBlank(*C)) {
      ++C;
    }
    InputNext = C;
    if (C < InputEnd) {
      break;
    }
    if (!Fill() && Status == 0) {
      Status = EndOfInput;
    }
  }
  Integer16 Value = 0;
  return TakeShortDecimal(Value) ? Value : ReadToken();
}

// Out of line, so that the common case in SkipRestOfLine needs no stack frame.
[[gnu::noinline]] void SkipToLineEnd() {
  while (Status == 0) {
    const void* LineEnd =
        std::memchr(InputNext, '\n', static_cast<std::size_t>(InputEnd - InputNext));
    if (LineEnd != nullptr) {
      InputNext = static_cast<const unsigned char*>(LineEnd) + 1;
      return;
    }
    InputNext = InputEnd;
    if (!Fill()) {
      return;
    }
  }
}

}  // namespace

void Open(int InputFd, int OutputFd, int ErrorFd) {
  Status = 0;
  InputNext = InputEnd = InputBuffer;
  InputEnded = false;
  OutputLength = 0;
  Ending = false;
  WritePending = WriteLost = false;
  AtLineStart = true;
  LineEndOwed = false;
  platform::Start(InputFd, OutputFd, ErrorFd);
}

int Close(Place Where) {
  Flush();
  if (platform::InterruptPending()) {
    EndInterrupted();
  }
  // Closing is the last chance to hear that written data was lost.
  if (!platform::CloseOutput() && Status == 0) {
    Status = WriteFailed;
  }
  CheckIo(Where);
  platform::EndNormally(static_cast<std::size_t>(InputEnd - InputNext));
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

void WriteLineEnd() { Put(platform::LineEnd.data(), platform::LineEnd.size()); }

Integer16 ReadInteger() {
  // Most answers begin right where the last line ended.
  Integer16 Value = 0;
  if (Status == 0 && TakeShortDecimal(Value)) {
    return Value;
  }
  return SkipBlanksAndRead();
}

void SkipRestOfLine() {
  // Most answers end right after their number.
  if (Status == 0 && InputNext < InputEnd && *InputNext == '\n') {
    ++InputNext;
    return;
  }
  SkipToLineEnd();
}

int IoStatus() { return Status; }

void CheckIo(Place Where) {
  if (platform::InterruptPending()) {
    EndInterrupted();
  }
  if (Status != 0) {
    EndWithError(Status, WriteLost ? PendingWrite : Where);
  }
  if (!WritePending && OutputLength > 0) {
    WritePending = true;
    PendingWrite = Where;
  }
}

void SetEndHandler(EndHandler Handler) { End = Handler; }

}  // namespace console
