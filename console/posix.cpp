// SPDX-License-Identifier: MIT
// The console on POSIX systems: read(2) and write(2) on the given
// descriptors, and Ctrl+C through a self-pipe so that a waiting read or a
// write held back by a full non-blocking descriptor hears it without a race.
// Only POSIX.1-2008 interfaces.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include "platform.hpp"

namespace console::platform {
namespace {

int InputFd = 0;
int OutputFd = 1;
int ErrorFd = 2;

// Set by Ctrl+C; the core asks for it after every statement that could
// block and ends the program there.
volatile std::sig_atomic_t InterruptSeen = 0;
// Ctrl+C's byte in this pipe wakes a wait (for input, or for room in a full
// non-blocking output) even when the signal came just before the wait
// began. A write blocked in write(2) is woken by the signal itself (EINTR).
// Made once; later starts only empty it.
int InterruptPipe[2] = {-1, -1};

extern "C" void OnInterrupt(int /*Signal*/) {
  InterruptSeen = 1;
  const int Saved = errno;
  const char Byte = 0;
  [[maybe_unused]] const ssize_t Ignored = write(InterruptPipe[1], &Byte, 1);
  errno = Saved;
}

// Takes the bytes of earlier interrupts out of the pipe; true if there were any.
bool DrainInterruptPipe() {
  char Bytes[64];
  bool Any = false;
  while (read(InterruptPipe[0], Bytes, sizeof Bytes) > 0) {
    Any = true;
  }
  return Any;
}

void MakeInterruptPipe() {
  if (InterruptPipe[0] >= 0) {
    DrainInterruptPipe();
    return;
  }
  int Made[2];
  if (pipe(Made) != 0) {
    return;  // polls then ignore the pipe; Ctrl+C is still seen at the next check
  }
  for (int End = 0; End < 2; ++End) {
    // Above the standard descriptors, so a closed one stays closed.
    InterruptPipe[End] = Made[End];
    if (Made[End] <= 2) {
      InterruptPipe[End] = fcntl(Made[End], F_DUPFD, 3);
      close(Made[End]);
    }
    fcntl(InterruptPipe[End], F_SETFD, FD_CLOEXEC);
    fcntl(InterruptPipe[End], F_SETFL, O_NONBLOCK);  // a new pipe has no other flags
  }
}

int FdOf(Stream Which) {
  switch (Which) {
    case Stream::Input:
      return InputFd;
    case Stream::Output:
      return OutputFd;
    case Stream::Error:
      break;
  }
  return ErrorFd;
}

// Waits until Fd is ready for Events or an interrupt comes; true for an
// interrupt, which is then taken out of the pipe.
bool WaitFor(int Fd, short Events) {
  pollfd Watch[2] = {{Fd, Events, 0}, {InterruptPipe[0], POLLIN, 0}};
  while (poll(Watch, 2, -1) < 0 && errno == EINTR) {
  }
  return (Watch[1].revents & POLLIN) != 0 && DrainInterruptPipe();
}

}  // namespace

void Start(int NewInputFd, int NewOutputFd, int NewErrorFd) {
  InputFd = NewInputFd;
  OutputFd = NewOutputFd;
  ErrorFd = NewErrorFd;
  InterruptSeen = 0;
  MakeInterruptPipe();

  // A job that its shell started with Ctrl+C ignored is meant to outlive it.
  struct sigaction Action;  // filled in by the first call
  sigaction(SIGINT, nullptr, &Action);
  Action.sa_flags = 0;  // no SA_RESTART: a blocked write must return
  sigemptyset(&Action.sa_mask);
  if (Action.sa_handler != SIG_IGN) {
    Action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &Action, nullptr);
  }
  // A parent's blocked mask would otherwise make Ctrl+C do nothing.
  sigset_t Interrupt;
  sigemptyset(&Interrupt);
  sigaddset(&Interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &Interrupt, nullptr);
  // A reader that went away is a failed write (error 101), not a silent death.
  Action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &Action, nullptr);
}

ReadResult Read(unsigned char* Buffer, std::size_t Size) {
  for (;;) {
    if (InterruptSeen != 0 || WaitFor(InputFd, POLLIN)) {
      return {ReadResult::Interrupted, 0};
    }
    const ssize_t Count = read(InputFd, Buffer, Size);
    if (Count > 0) {
      return {ReadResult::Data, static_cast<std::size_t>(Count)};
    }
    if (Count == 0) {
      return {ReadResult::End, 0};
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return {ReadResult::Failed, 0};
    }
  }
}

std::size_t Write(Stream To, const char* Data, std::size_t Length, bool GiveUpOnInterrupt) {
  const int Fd = FdOf(To);
  const std::size_t Total = Length;
  bool GiveUp = GiveUpOnInterrupt;
  if (InterruptSeen != 0) {
    DrainInterruptPipe();  // already heard; only a new Ctrl+C counts here
  }
  while (Length > 0) {
    const ssize_t Written = write(Fd, Data, Length);
    if (Written >= 0) {
      Data += Written;
      Length -= static_cast<std::size_t>(Written);
      continue;
    }
    bool Interrupt = false;
    if (errno == EINTR) {
      Interrupt = InterruptSeen != 0 && DrainInterruptPipe();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A full non-blocking descriptor: wait until it takes more.
      Interrupt = WaitFor(Fd, POLLOUT);
    } else {
      return Total - Length;
    }
    if (Interrupt) {
      if (GiveUp) {
        return Total - Length;
      }
      GiveUp = true;  // this write still goes out; another Ctrl+C abandons it
    }
  }
  return Total;
}

bool InterruptPending() { return InterruptSeen != 0; }

bool IsTerminal(Stream Which) { return isatty(FdOf(Which)) == 1; }

void ShowReport(std::string_view Report) {
  char Line[128];
  const std::size_t Length = Report.size() < sizeof Line - 1 ? Report.size() : sizeof Line - 1;
  // Not string_view::copy: its range check would link the exception runtime,
  // and its start-up work, into every program.
  std::memcpy(Line, Report.data(), Length);
  Line[Length] = '\n';
  Write(Stream::Error, Line, Length + 1, true);
}

bool CloseOutput() { return close(OutputFd) == 0 || errno == EINTR; }

// A shared input file may be larger than 2 GiB: a 32-bit off_t cannot hold
// a place past that, and lseek then reports a failure.
static_assert(sizeof(off_t) >= 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");

void EndNormally(std::size_t UnreadInput) {
  // Leave a shared input file just past what was used, so that the next
  // program reading it starts there. Pipes and terminals refuse; no matter.
  if (UnreadInput > 0) {
    lseek(InputFd, -static_cast<off_t>(UnreadInput), SEEK_CUR);
  }
}

void Leave(int Status) { _exit(Status); }

}  // namespace console::platform
