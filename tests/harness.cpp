// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

void Fail(const char* What) {
  throw std::runtime_error(std::string(What) + ": " + strerror(errno));
}

// The child starts with the signal state of a fresh shell, whatever the test
// runner has set, but for SIGINT as the test's parent would leave it.
void ResetSignals(Sigint Interrupt = Sigint::Default) {
  sigset_t Mask;
  sigemptyset(&Mask);
  if (Interrupt == Sigint::Blocked) {
    sigaddset(&Mask, SIGINT);
  }
  sigprocmask(SIG_SETMASK, &Mask, nullptr);
  signal(SIGINT, Interrupt == Sigint::Ignored ? SIG_IGN : SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
}

// True once the process sleeps (blocked in a system call), false if it ended
// or the deadline passed first.
bool WaitUntilAsleep(pid_t Process, Clock::time_point Deadline) {
  const std::string Path = "/proc/" + std::to_string(Process) + "/stat";
  while (Clock::now() < Deadline) {
    char Stat[512] = {};
    const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t Count = Fd >= 0 ? read(Fd, Stat, sizeof Stat - 1) : -1;
    if (Fd >= 0) {
      close(Fd);
    }
    // The state follows the command name's closing parenthesis.
    const char* Paren = Count > 0 ? strrchr(Stat, ')') : nullptr;
    if (Paren == nullptr || Paren[1] == '\0' || Paren[2] == 'Z') {
      return false;
    }
    if (Paren[2] == 'S') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int StatusOf(int WaitStatus) {
  if (WIFEXITED(WaitStatus)) {
    return WEXITSTATUS(WaitStatus);
  }
  return 128 + WTERMSIG(WaitStatus);
}

void Move(int From, int To) {
  if (From != To) {
    dup2(From, To);
    close(From);
  }
}

[[noreturn]] void Exec(const std::string& Program) {
  execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Produces the pieces' bytes in order without building them whole.
class Feeder {
 public:
  explicit Feeder(const std::vector<Piece>& All) : Pieces(All) {}

  // Up to Limit bytes of what is left; empty at the end.
  std::string_view Next(std::size_t Limit) {
    while (Index < Pieces.size() && Done == Pieces[Index].Times) {
      ++Index;
      Done = 0;
    }
    if (Index == Pieces.size()) {
      return {};
    }
    const Piece& Current = Pieces[Index];
    if (Current.Text.size() == 1) {
      // Runs of one byte go out in large blocks.
      const std::size_t Count = std::min({Limit, Block.size(), Current.Times - Done});
      std::fill_n(Block.begin(), Count, Current.Text[0]);
      Done += Count;
      return {Block.data(), Count};
    }
    std::string_view Rest = std::string_view(Current.Text).substr(Offset);
    Rest = Rest.substr(0, Limit);
    Offset += Rest.size();
    if (Offset == Current.Text.size()) {
      Offset = 0;
      ++Done;
    }
    return Rest;
  }

 private:
  const std::vector<Piece>& Pieces;
  std::size_t Index = 0;
  std::size_t Done = 0;    // times the current piece has been given whole
  std::size_t Offset = 0;  // within the current piece
  std::array<char, 65536> Block{};
};

}  // namespace

Result RunPiped(const std::string& Program, const std::string& Input) {
  Options How;
  How.Feed = {{Input}};
  return RunPiped(Program, How);
}

Result RunPiped(const std::string& Program, const Options& How) {
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int InPipe[2];
  int OutPipe[2];
  int ErrPipe[2];
  if (pipe2(InPipe, O_CLOEXEC) != 0 || pipe2(OutPipe, O_CLOEXEC) != 0 ||
      pipe2(ErrPipe, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  if (How.StallOutputFor.count() > 0) {
    const std::string Filler(static_cast<std::size_t>(fcntl(OutPipe[1], F_SETPIPE_SZ, 4096)), '#');
    if (write(OutPipe[1], Filler.data(), Filler.size()) != static_cast<ssize_t>(Filler.size())) {
      Fail("fill the output pipe");
    }
  }
  std::size_t Filled = 0;
  if (How.Out == Output::NonBlockingFull) {
    fcntl(OutPipe[1], F_SETFL, O_NONBLOCK);  // shared with the program
    const std::string Filler(65536, '#');
    ssize_t Count = 0;
    while ((Count = write(OutPipe[1], Filler.data(), Filler.size())) > 0) {
      Filled += static_cast<std::size_t>(Count);
    }
  }
  if (How.Out == Output::ReaderGone) {
    close(OutPipe[0]);  // closed before the program starts: no race
    OutPipe[0] = -1;
  }

  const pid_t Child = fork();
  if (Child < 0) {
    Fail("fork");
  }
  if (Child == 0) {
    ResetSignals(How.Interrupt);
    switch (How.In) {
      case Input::Pipe:
        Move(InPipe[0], 0);
        break;
      case Input::Closed:
        close(0);
        break;
      case Input::Directory:
        Move(open("/", O_RDONLY | O_DIRECTORY), 0);
        break;
      case Input::Given:
        dup2(How.GivenInput, 0);
        break;
    }
    if (How.Out == Output::Full) {
      Move(open("/dev/full", O_WRONLY), 1);
    } else if (How.Out == Output::Closed) {
      close(1);
    } else {
      Move(OutPipe[1], 1);
    }
    Move(How.Err == Errors::Full ? open("/dev/full", O_WRONLY) : ErrPipe[1], 2);
    Exec(Program);
  }

  close(InPipe[0]);
  close(OutPipe[1]);
  close(ErrPipe[1]);
  int ToChild = InPipe[1];
  fcntl(ToChild, F_SETFL, O_NONBLOCK);

  Result Got;
  Feeder Feed(How.Feed);
  std::string_view Pending;
  bool FeedDone = false;
  bool Interrupted = How.InterruptAfter.empty();
  // A test that interrupts keeps the input open so the program stays blocked.
  const bool WillInterrupt =
      !How.InterruptAfter.empty() || How.StallOutputFor.count() > 0 || How.InterruptWhileFull;
  std::array<int, 2> FromChild{OutPipe[0], ErrPipe[0]};
  const auto Start = Clock::now();
  const auto Deadline = Start + How.Limit;
  bool Stalled = How.StallOutputFor.count() > 0;
  bool Holding = !How.FeedAfter.empty();
  if (How.Out == Output::NonBlockingFull) {
    // The program must meet the full pipe; read it only once it waits.
    if (WaitUntilAsleep(Child, Deadline) && How.InterruptWhileFull) {
      kill(Child, SIGINT);
    }
  }

  while (FromChild[0] >= 0 || FromChild[1] >= 0) {
    if (Clock::now() > Deadline) {
      Got.TimedOut = true;
      kill(Child, SIGKILL);
      break;
    }
    if (Stalled && Clock::now() > Start + How.StallOutputFor) {
      kill(Child, SIGINT);
      // Reading at once could let the blocked write finish before the
      // signal is seen; the program must meet it while still blocked.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Stalled = false;
    } else if (!Interrupted && Got.Out.find(How.InterruptAfter) != std::string::npos) {
      kill(Child, SIGINT);
      Interrupted = true;
    }
    if (Holding && Got.Out.find(How.FeedAfter) != std::string::npos) {
      Holding = false;
      if (How.AtFeed == Options::Then::Interrupt) {
        kill(Child, SIGINT);
      } else if (How.AtFeed == Options::Then::LoseOutput) {
        close(FromChild[0]);
        FromChild[0] = -1;
      }
    }
    if (ToChild >= 0 && !Holding && Pending.empty() && !FeedDone) {
      Pending = Feed.Next(How.ChunkSize == 0 ? 65536 : How.ChunkSize);
      FeedDone = Pending.empty();
      if (FeedDone && !WillInterrupt) {
        close(ToChild);
        ToChild = -1;
      }
    }
    std::array<pollfd, 3> Watch{{{Stalled ? -1 : FromChild[0], POLLIN, 0},
                                 {FromChild[1], POLLIN, 0},
                                 {Pending.empty() ? -1 : ToChild, POLLOUT, 0}}};
    poll(Watch.data(), Watch.size(), 10);
    for (std::size_t I = 0; I < 2; ++I) {
      if ((Watch[I].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char Buffer[65536];
      const ssize_t Count = read(FromChild[I], Buffer, sizeof Buffer);
      if (Count > 0) {
        (I == 0 ? Got.Out : Got.Err).append(Buffer, static_cast<std::size_t>(Count));
      } else if (Count == 0 || errno != EINTR) {
        close(FromChild[I]);
        FromChild[I] = -1;
      }
    }
    if ((Watch[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t Count = write(ToChild, Pending.data(), Pending.size());
      if (Count > 0) {
        Pending.remove_prefix(static_cast<std::size_t>(Count));
        if (How.ChunkSize != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      } else if (Count < 0 && errno == EPIPE) {
        // The program stopped reading: the rest of the input is not needed.
        close(ToChild);
        ToChild = -1;
      }
    }
  }
  if (ToChild >= 0) {
    close(ToChild);
  }
  for (int Fd : FromChild) {
    if (Fd >= 0) {
      close(Fd);
    }
  }

  int WaitStatus = 0;
  rusage Usage{};
  while (wait4(Child, &WaitStatus, 0, &Usage) < 0 && errno == EINTR) {
  }
  Got.Status = StatusOf(WaitStatus);
  Got.PeakKib = Usage.ru_maxrss;
  Got.Out.erase(0, std::min(Filled, Got.Out.size()));
  return Got;
}

Terminal::Terminal(const std::string& Program) {
  termios Modes{};
  cfmakeraw(&Modes);
  // A cooked terminal as a login shell leaves it: line editing, echo, ^C.
  Modes.c_iflag = ICRNL | IXON;
  Modes.c_oflag = OPOST | ONLCR;
  Modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  Modes.c_cflag |= CS8 | CREAD;
  Modes.c_cc[VINTR] = 3;
  Modes.c_cc[VERASE] = 127;
  Modes.c_cc[VEOF] = 4;
  Modes.c_cc[VMIN] = 1;
  cfsetspeed(&Modes, B38400);
  winsize Size{24, 80, 0, 0};
  Child = forkpty(&Master, nullptr, &Modes, &Size);
  if (Child < 0) {
    Fail("forkpty");
  }
  if (Child == 0) {
    ResetSignals();
    Exec(Program);
  }
}

Terminal::~Terminal() {
  if (!Ended) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  close(Master);
}

bool Terminal::ReadSome(std::chrono::milliseconds Limit) {
  pollfd Watch{Master, POLLIN, 0};
  if (poll(&Watch, 1, static_cast<int>(Limit.count())) <= 0) {
    return false;
  }
  char Buffer[4096];
  const ssize_t Count = read(Master, Buffer, sizeof Buffer);
  if (Count <= 0) {
    return false;  // EIO once the program has gone and closed its side
  }
  for (ssize_t I = 0; I < Count; ++I) {
    if (Buffer[I] != '\r') {
      Shown.push_back(Buffer[I]);
    }
  }
  return true;
}

bool Terminal::WaitFor(const std::string& Text, std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (!Shown.ends_with(Text)) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    if (Left.count() <= 0 || !ReadSome(Left)) {
      return Shown.ends_with(Text);
    }
  }
  return true;
}

void Terminal::Type(const std::string& Keys) {
  if (write(Master, Keys.data(), Keys.size()) != static_cast<ssize_t>(Keys.size())) {
    Fail("write to terminal");
  }
}

int Terminal::Finish(std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  int WaitStatus = 0;
  for (;;) {
    const pid_t Done = waitpid(Child, &WaitStatus, WNOHANG);
    if (Done == Child) {
      break;
    }
    if (Clock::now() > Deadline) {
      return -1;
    }
    ReadSome(std::chrono::milliseconds(10));
  }
  Ended = true;
  while (ReadSome(std::chrono::milliseconds(50))) {
  }
  return StatusOf(WaitStatus);
}

}  // namespace harness
