// SPDX-License-Identifier: MIT
// The platform interface over memory. An end of the program jumps back into
// Run: the core and the dialogues keep only trivial locals, so leaving their
// frames that way is what ending the process there would be.
#include "memory_platform.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "console.hpp"
#include "platform.hpp"

namespace memory {

using textdialogue::platform::ReadResult;
using textdialogue::platform::Stream;

void Machine::Start(std::string_view NewInput, const System& NewSystem) {
  Input = NewInput;
  With = NewSystem;
  With.Chunk = std::max<std::size_t>(With.Chunk, 1);
  DeliveredCount = 0;
  PressCount = 0;
  Looks = 0;
  Hangs = false;
  Output.clear();
  Error.clear();
  Stalling = With.Stalled.On;
  StallAt = With.Stalled.At;
  PressesLeft = With.Stalled.Presses;
}

ReadResult Machine::Read(std::size_t Size) {
  if (PressCount > 0) {
    return {ReadResult::Interrupted, 0};  // heard already; a wait ends at once
  }
  if (DeliveredCount == Input.size()) {
    switch (With.Ends) {
      case System::InputEnd::End:
        break;
      case System::InputEnd::Failure:
        return {ReadResult::Failed, 0};
      case System::InputEnd::Interrupt:
        ++PressCount;
        return {ReadResult::Interrupted, 0};
    }
    return {ReadResult::End, 0};
  }
  const char* const From = Input.data() + DeliveredCount;
  // Plain comparisons: this runs for every byte of a run that reads a byte at a time.
  std::size_t Count = Input.size() - DeliveredCount;
  Count = Size < Count ? Size : Count;
  Count = With.Chunk < Count ? With.Chunk : Count;
  if (With.Terminal[0] && Count > 1) {  // a line at a time
    if (const void* LineEnd = std::memchr(From, '\n', Count - 1)) {
      Count = static_cast<std::size_t>(static_cast<const char*>(LineEnd) - From) + 1;
    }
  }
  DeliveredCount += Count;
  return {ReadResult::Data, Count};
}

std::size_t Machine::Write(Stream To, std::string_view Data, int GiveUpAt) {
  std::string& Taken = To == Stream::Error ? Error : Output;
  const std::size_t Limit = With.Limit[To == Stream::Error ? 1 : 0];
  const bool Stalls = With.Stalled.On && Behind(With.Stalled.Stream, To);
  std::size_t Done = 0;
  while (Done < Data.size() && Taken.size() < Limit) {
    if (Stalls && Stalling && Reached(To) == StallAt) {
      if (PressesLeft == 0) {
        Hangs = true;
        break;
      }
      --PressesLeft;
      ++PressCount;
      if (With.Stalled.Presses == 1) {
        Stalling = false;  // the reader came back
      } else if (PressesLeft == 1) {
        StallAt += With.Stalled.Between;
      }
      if (PressCount >= GiveUpAt) {
        break;
      }
      continue;
    }
    std::size_t Room = std::min(Data.size() - Done, Limit - Taken.size());
    if (Stalls && Stalling) {
      Room = std::min(Room, StallAt - Reached(To));
    }
    Taken.append(Data.data() + Done, Room);
    Done += Room;
  }
  return Done;
}

bool Machine::Stuck(Stream To) const {
  return With.Stalled.On && Behind(With.Stalled.Stream, To) && Stalling && PressesLeft == 0 &&
         Reached(To) == StallAt;
}

namespace {

std::string_view Input;
System Fed;
Machine Running;
std::size_t Unread = 0;

std::jmp_buf Ended;
bool InRun = false;
int EndStatus = 0;

[[noreturn]] void EndRun(int Status) {
  if (!InRun) {
    std::abort();  // an end outside Run has nowhere to go back to
  }
  EndStatus = Status;
  std::longjmp(Ended, 1);
}

}  // namespace

void Feed(std::string_view NewInput, std::size_t Chunk) {
  System With;
  With.Chunk = Chunk;
  Feed(NewInput, With);
}

void Feed(std::string_view NewInput, const System& With) {
  Input = NewInput;
  Fed = With;
}

Outcome Run(void (*Dialogue)()) {
  InRun = true;
  Unread = 0;
  // Only globals change between setjmp and a jump, so no local is left stale.
  if (setjmp(Ended) == 0) {
    textdialogue::Open();
    Dialogue();
    EndStatus = textdialogue::Close();
  }
  InRun = false;
  return {Running.Shown(Stream::Output), Running.Shown(Stream::Error), EndStatus,
          Running.Delivered() - Unread, Running.Presses() > 0};
}

}  // namespace memory

namespace textdialogue::platform {

void Start(int /*InputFd*/, int /*OutputFd*/, int /*ErrorFd*/) {
  memory::Running.Start(memory::Input, memory::Fed);
}

void GiveBack() {}

ReadResult Read(unsigned char* Buffer, std::size_t Size) {
  const std::size_t From = memory::Running.Delivered();
  const ReadResult Got = memory::Running.Read(Size);
  if (Got.Kind == ReadResult::Data) {
    std::memcpy(Buffer, memory::Input.data() + From, Got.Count);
  }
  return Got;
}

std::size_t Write(Stream To, const char* Data, std::size_t Length, unsigned GiveUpAt) {
  const std::size_t Taken = memory::Running.Write(To, {Data, Length}, static_cast<int>(GiveUpAt));
  if (memory::Running.HasHung()) {
    memory::EndRun(memory::Hung);
  }
  return Taken;
}

unsigned InterruptCount() { return static_cast<unsigned>(memory::Running.Look()); }

bool IsTerminal(Stream Which) { return memory::Running.IsTerminal(Which); }

// A terminal in memory echoes everything and nothing is typed ahead; output
// and error are one device when the system says so.
Echo EchoOf(Stream /*Which*/) { return {}; }
bool InputWaiting() { return false; }
bool SameDevice(Stream One, Stream Other) { return memory::Running.Behind(One, Other); }

// As on a system without a message box: one write to error, as the POSIX
// platform's.
bool ShowReport(std::string_view Report, unsigned GiveUpAt) {
  return Write(Stream::Error, Report.data(), Report.size(), GiveUpAt) == Report.size();
}

bool CloseOutput() { return true; }

void EndNormally(std::size_t UnreadInput) { memory::Unread = UnreadInput; }

void Leave(int Status) { memory::EndRun(Status); }

}  // namespace textdialogue::platform
