// SPDX-License-Identifier: MIT
// The console on POSIX systems: read(2) and write(2) on the given
// descriptors, and Ctrl+C counted by a signal handler. A wait (for input, or
// for room in a full non-blocking output) looks at the count with SIGINT
// blocked and lets it in only inside pselect, so an interrupt just before
// the wait cannot be missed and no descriptor of its own is needed. Only
// POSIX.1-2008 interfaces.
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include "platform.hpp"

namespace textdialogue::platform {
namespace {

int InputFd = 0;
int OutputFd = 1;
int ErrorFd = 2;

// Ctrl+C presses so far. Each one counts, whatever the call it cut short
// returned; the core asks after every statement that could block.
volatile std::sig_atomic_t Interrupts = 0;
sigset_t InterruptOnly;
sigset_t WaitMask;  // the mask while waiting: the program's own, SIGINT let in
fd_set Ready;       // all clear but while a wait is being set up

// Static: a name of C linkage would be global, outside the namespace, in
// every program that links the console.
extern "C" {
static void OnInterrupt(int /*Signal*/) {
  // SIGINT is blocked while this runs: no two of these overlap.
  Interrupts = Interrupts + 1;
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

// Waits until Fd is ready (to read, or to take more output) or the count of
// interrupts reaches GiveUpAt; true when it has. SIGINT stays blocked from
// the count's check until pselect lets it in.
bool WaitFor(int Fd, bool ToWrite, unsigned GiveUpAt) {
  sigprocmask(SIG_BLOCK, &InterruptOnly, nullptr);
  if (InterruptCount() < GiveUpAt && Fd >= 0 && Fd < FD_SETSIZE) {
    FD_SET(Fd, &Ready);
    pselect(Fd + 1, ToWrite ? nullptr : &Ready, ToWrite ? &Ready : nullptr, nullptr, nullptr,
            &WaitMask);
    FD_CLR(Fd, &Ready);
  }
  sigprocmask(SIG_UNBLOCK, &InterruptOnly, nullptr);
  return InterruptCount() >= GiveUpAt;
}

}  // namespace

void Start(int NewInputFd, int NewOutputFd, int NewErrorFd) {
  InputFd = NewInputFd;
  OutputFd = NewOutputFd;
  ErrorFd = NewErrorFd;
  Interrupts = 0;
  sigemptyset(&InterruptOnly);
  sigaddset(&InterruptOnly, SIGINT);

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
  sigprocmask(SIG_UNBLOCK, &InterruptOnly, &WaitMask);
  sigdelset(&WaitMask, SIGINT);
  // A reader that went away, or a file grown to its size limit, is a failed
  // write (error 101), not a silent death.
  Action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &Action, nullptr);
  sigaction(SIGXFSZ, &Action, nullptr);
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
      return Total - Length;
    }
    if (InterruptCount() >= GiveUpAt) {
      return Total - Length;
    }
  }
  return Total;
}

unsigned InterruptCount() { return static_cast<unsigned>(Interrupts); }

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
