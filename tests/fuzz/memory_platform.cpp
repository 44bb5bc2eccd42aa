// SPDX-License-Identifier: MIT
// The platform interface over memory. An end of the program jumps back into
// Run: the core and the dialogues keep only trivial locals, so leaving their
// frames that way is what ending the process there would be.
#include "memory_platform.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.hpp"
#include "platform.hpp"

namespace memory {
namespace {

std::string_view Input;
std::size_t Chunk = std::numeric_limits<std::size_t>::max();
std::size_t Delivered = 0;
std::size_t Unread = 0;
// Kept from run to run, so that a run allocates nothing once they have grown.
std::string Output;
std::string Error;

std::jmp_buf Ended;
bool Running = false;
int EndStatus = 0;

}  // namespace

void Feed(std::string_view NewInput, std::size_t NewChunk) {
  Input = NewInput;
  Chunk = NewChunk == 0 ? 1 : NewChunk;
}

Outcome Run(void (*Dialogue)()) {
  Running = true;
  Unread = 0;
  // Only globals change between setjmp and a jump, so no local is left stale.
  if (setjmp(Ended) == 0) {
    console::Open();
    Dialogue();
    EndStatus = console::Close();
  }
  Running = false;
  return {Output, Error, EndStatus, Delivered - Unread};
}

}  // namespace memory

namespace console::platform {

void Start(int /*InputFd*/, int /*OutputFd*/, int /*ErrorFd*/) {
  memory::Delivered = 0;
  memory::Output.clear();
  memory::Error.clear();
}

ReadResult Read(unsigned char* Buffer, std::size_t Size) {
  const std::size_t Count =
      std::min({Size, memory::Chunk, memory::Input.size() - memory::Delivered});
  if (Count == 0) {
    return {ReadResult::End, 0};
  }
  std::memcpy(Buffer, memory::Input.data() + memory::Delivered, Count);
  memory::Delivered += Count;
  return {ReadResult::Data, Count};
}

std::size_t Write(Stream To, const char* Data, std::size_t Length, bool /*GiveUpOnInterrupt*/) {
  (To == Stream::Error ? memory::Error : memory::Output).append(Data, Length);
  return Length;
}

bool InterruptPending() { return false; }

bool IsTerminal(Stream /*Which*/) { return false; }

bool ShowReport(std::string_view Report, bool /*GiveUpOnInterrupt*/) {
  memory::Error.append(Report);
  return true;
}

bool CloseOutput() { return true; }

void EndNormally(std::size_t UnreadInput) { memory::Unread = UnreadInput; }

void Leave(int Status) {
  if (!memory::Running) {
    std::abort();  // an end outside Run has nowhere to go back to
  }
  memory::EndStatus = Status;
  std::longjmp(memory::Ended, 1);
}

}  // namespace console::platform
