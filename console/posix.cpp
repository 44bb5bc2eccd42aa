// SPDX-License-Identifier: MIT
// The console on POSIX systems: read(2) and write(2) on the given
// descriptors, and Ctrl+C counted by a signal handler. The handler may run
// on any thread of the process, so it also writes a byte to a pipe of the
// console's own, which every wait (for input, or for room in a full
// non-blocking output) polls beside its descriptor: an interrupt just
// before the wait cannot be missed, on whichever thread it landed. What
// Open takes of the process (SIGINT's handler, the thread's mask, the pipe)
// is given back as it was. POSIX.1-2008 interfaces, and pipe2
// (POSIX.1-2024).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform.hpp"

namespace textdialogue::platform {
namespace {

int InputFd = 0;
int OutputFd = 1;
int ErrorFd = 2;

// Ctrl+C presses so far. Each one counts, whatever the call it cut short
// returned; the core asks after every statement that could block.
std::atomic<int> Interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may touch it");

// The pipe that wakes a wait: the handler writes to its end, a wait polls
// the other. Both ends are non-blocking: a full pipe wakes a wait as well.
int WakeReadFd = -1;
std::atomic<int> WakeWriteFd{-1};

// What Start took, as it was before, for GiveBack.
struct {
  bool Held = false;
  bool InterruptHandled = false;  // SIGINT's handler is the console's
  struct sigaction Interrupt {};
  sigset_t Mask{};  // the thread's
} Before;

sigset_t InterruptOnly;
// Blocked in the console's thread: a write that raises one fails instead of
// ending the process, and the signal waits until GiveBack drops it.
sigset_t WriteSignals;
bool BrokenPipeRaised = false;
bool FileTooLargeRaised = false;

// Static: a name of C linkage would be global, outside the namespace, in
// every program that links the console.
extern "C" {
static void OnInterrupt(int /*Signal*/) {
  const int Saved = errno;
  Interrupts.fetch_add(1);
  const char Byte = 0;
  const ssize_t Written = write(WakeWriteFd.load(), &Byte, 1);
  static_cast<void>(Written);
  errno = Saved;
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

// Empties the wake pipe; the count, not its bytes, says what came.
void DrainWakes() {
  char Bytes[64];
  while (read(WakeReadFd, Bytes, sizeof Bytes) == static_cast<ssize_t>(sizeof Bytes)) {
  }
}

// Waits until Fd is ready (to read, or to take more output) or the count of
// interrupts reaches GiveUpAt; true when it has. poll takes a descriptor of
// any number.
bool WaitFor(int Fd, bool ToWrite, unsigned GiveUpAt) {
  pollfd Watched[2] = {{Fd, static_cast<short>(ToWrite ? POLLOUT : POLLIN), 0},
                       {WakeReadFd, POLLIN, 0}};
  while (InterruptCount() < GiveUpAt) {
    if (poll(Watched, 2, -1) < 0 && errno != EINTR) {
      break;  // the call that follows says what is wrong
    }
    if (Watched[0].revents != 0) {
      break;
    }
    if (Watched[1].revents != 0) {
      DrainWakes();
    }
  }
  return InterruptCount() >= GiveUpAt;
}

// A descriptor of the wake pipe that is none of the console's three, one
// of which it takes when that one was closed.
int ApartFromStreams(int Fd) {
  if (Fd != InputFd && Fd != OutputFd && Fd != ErrorFd) {
    return Fd;
  }
  // The copy shares the pipe's non-blocking state.
  const int Moved = fcntl(Fd, F_DUPFD_CLOEXEC, std::max({InputFd, OutputFd, ErrorFd}) + 1);
  close(Fd);
  return Moved;
}

}  // namespace

void Start(int NewInputFd, int NewOutputFd, int NewErrorFd) {
  InputFd = NewInputFd;
  OutputFd = NewOutputFd;
  ErrorFd = NewErrorFd;
  Interrupts.store(0);
  if (Before.Held) {
    // Opened again before the process was given back: what was taken stays
    // taken, and what it was before stays recorded.
    DrainWakes();
    return;
  }
  sigemptyset(&InterruptOnly);
  sigaddset(&InterruptOnly, SIGINT);
  sigemptyset(&WriteSignals);
  sigaddset(&WriteSignals, SIGPIPE);
  sigaddset(&WriteSignals, SIGXFSZ);

  int Wake[2];
  if (pipe2(Wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    WakeReadFd = ApartFromStreams(Wake[0]);
    WakeWriteFd.store(ApartFromStreams(Wake[1]));
  }

  // A job that its shell started with Ctrl+C ignored is meant to outlive it.
  sigaction(SIGINT, nullptr, &Before.Interrupt);
  struct sigaction Action {};
  Action.sa_flags = 0;  // no SA_RESTART: a blocked write must return
  sigemptyset(&Action.sa_mask);
  Before.InterruptHandled = Before.Interrupt.sa_handler != SIG_IGN;
  if (Before.InterruptHandled) {
    Action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &Action, nullptr);
  }
  // A reader that went away, or a file grown to its size limit, is a failed
  // write (error 101), not a silent death. The signals are blocked in this
  // thread alone: the program's other threads keep their own handling.
  pthread_sigmask(SIG_BLOCK, &WriteSignals, &Before.Mask);
  // A parent's blocked mask would otherwise make Ctrl+C do nothing.
  pthread_sigmask(SIG_UNBLOCK, &InterruptOnly, nullptr);
  BrokenPipeRaised = false;
  FileTooLargeRaised = false;
  Before.Held = true;
}

void GiveBack() {
  if (!Before.Held) {
    return;
  }
  Before.Held = false;
  if (Before.InterruptHandled) {
    sigaction(SIGINT, &Before.Interrupt, nullptr);
  }
  // A signal that a failed write raised waits, blocked; ignoring it drops
  // it, before the mask that would let it in is given back.
  for (const auto& [Signal, Raised] :
       {std::pair{SIGPIPE, BrokenPipeRaised}, std::pair{SIGXFSZ, FileTooLargeRaised}}) {
    if (Raised) {
      struct sigaction Ignore {};
      Ignore.sa_handler = SIG_IGN;
      sigemptyset(&Ignore.sa_mask);
      struct sigaction Was {};
      sigaction(Signal, &Ignore, &Was);
      sigaction(Signal, &Was, nullptr);
    }
  }
  pthread_sigmask(SIG_SETMASK, &Before.Mask, nullptr);
  // The handler is no longer called: the pipe can go.
  const int WakeWrite = WakeWriteFd.exchange(-1);
  if (WakeWrite >= 0) {
    close(WakeWrite);
  }
  if (WakeReadFd >= 0) {
    close(WakeReadFd);
    WakeReadFd = -1;
  }
}

ReadResult Read(unsigned char* Buffer, std::size_t Size) {
  for (;;) {
    if (WaitFor(InputFd, false, 1)) {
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

std::size_t Write(Stream To, const char* Data, std::size_t Length, unsigned GiveUpAt) {
  const int Fd = FdOf(To);
  const std::size_t Total = Length;
  while (Length > 0) {
    const ssize_t Written = write(Fd, Data, Length);
    if (Written > 0) {
      Data += Written;
      Length -= static_cast<std::size_t>(Written);
    } else if (Written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full non-blocking descriptor: wait until it takes more.
      WaitFor(Fd, true, GiveUpAt);
    } else if (Written == 0 || errno != EINTR) {
      BrokenPipeRaised = BrokenPipeRaised || (Written < 0 && errno == EPIPE);
      FileTooLargeRaised = FileTooLargeRaised || (Written < 0 && errno == EFBIG);
      return Total - Length;
    }
    if (InterruptCount() >= GiveUpAt) {
      return Total - Length;
    }
  }
  return Total;
}

unsigned InterruptCount() { return static_cast<unsigned>(Interrupts.load()); }

bool IsTerminal(Stream Which) { return isatty(FdOf(Which)) == 1; }

Echo EchoOf(Stream Which) {
  termios Modes{};
  if (tcgetattr(FdOf(Which), &Modes) != 0) {
    return {};
  }
  const bool Typed = (Modes.c_lflag & ECHO) != 0;
  return {Typed, Typed || (Modes.c_lflag & ECHONL) != 0, Typed && (Modes.c_lflag & ECHOCTL) != 0};
}

bool InputWaiting() {
  pollfd Input{InputFd, POLLIN, 0};
  return poll(&Input, 1, 0) == 1 && (Input.revents & POLLIN) != 0;
}

bool SameDevice(Stream One, Stream Other) {
  struct stat First {};
  struct stat Second {};
  if (fstat(FdOf(One), &First) != 0 || fstat(FdOf(Other), &Second) != 0) {
    return false;
  }
  // One terminal may be opened twice, by two names.
  if ((First.st_dev == Second.st_dev && First.st_ino == Second.st_ino) ||
      (S_ISCHR(First.st_mode) && S_ISCHR(Second.st_mode) && First.st_rdev == Second.st_rdev)) {
    return true;
  }
  // /dev/tty is the controlling terminal under a device number of its own.
  // A process has one controlling terminal: two streams that are it are it.
  const pid_t Session = tcgetsid(FdOf(One));
  return Session != -1 && Session == tcgetsid(FdOf(Other));
}

bool ShowReport(std::string_view Report, unsigned GiveUpAt) {
  char Line[128];
  const std::size_t Length = Report.size() < sizeof Line - 1 ? Report.size() : sizeof Line - 1;
  // Not string_view::copy: its range check would link the exception runtime,
  // and its start-up work, into every program.
  std::memcpy(Line, Report.data(), Length);
  Line[Length] = '\n';
  return Write(Stream::Error, Line, Length + 1, GiveUpAt) == Length + 1;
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

}  // namespace textdialogue::platform
