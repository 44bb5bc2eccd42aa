// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "start.hpp"

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

void Fail(const char* What) {
  throw std::runtime_error(std::string(What) + ": " + strerror(errno));
}

unsigned ChildDescriptors = 0;  // the limit of a DescriptorLimit alive, or 0

// The child starts with the signal state of a fresh shell, whatever the test
// runner has set, but for SIGINT as the test's parent would leave it; and
// with the descriptor limit a test set, counted without what the runner
// left open (the harness's own descriptors close when the program starts).
void ResetSignals(Sigint Interrupt = Sigint::Default) {
  if (ChildDescriptors != 0) {
    for (int Fd = 3; Fd < 1024; ++Fd) {
      const int Flags = fcntl(Fd, F_GETFD);
      if (Flags >= 0 && (Flags & FD_CLOEXEC) == 0) {
        close(Fd);
      }
    }
    rlimit Descriptors{};
    getrlimit(RLIMIT_NOFILE, &Descriptors);
    Descriptors.rlim_cur = ChildDescriptors;
    setrlimit(RLIMIT_NOFILE, &Descriptors);
  }
  sigset_t Mask;
  sigemptyset(&Mask);
  if (Interrupt == Sigint::Blocked) {
    sigaddset(&Mask, SIGINT);
  }
  sigprocmask(SIG_SETMASK, &Mask, nullptr);
  signal(SIGINT, Interrupt == Sigint::Ignored ? SIG_IGN : SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
}

// The file size limit as `ulimit -f` sets it, for the program alone.
void LimitFileSize(std::size_t Bytes) {
  const rlimit Size{Bytes, Bytes};
  setrlimit(RLIMIT_FSIZE, &Size);
  start::FileSizeLimited();
}

// What the kernel shows of a running child in /proc: enough to act when it
// has reached a state, instead of guessing how long that takes.
std::string ProcFile(pid_t Child, const char* Name) {
  std::ifstream File("/proc/" + std::to_string(Child) + "/" + Name);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// The state letter of /proc/<pid>/stat: 'S' sleeping, 'Z' ended, ...
char StateOf(pid_t Child) {
  const std::string Stat = ProcFile(Child, "stat");
  const std::size_t Close = Stat.rfind(')');  // the command name may hold anything
  return Close == std::string::npos || Close + 2 >= Stat.size() ? 'Z' : Stat[Close + 2];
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

// Writes '#' into the pipe until it takes no more, then takes Room of them
// out again through ReadEnd; how many are left.
std::size_t FillPipe(int Fd, int ReadEnd, std::size_t Room) {
  const int Flags = fcntl(Fd, F_GETFL);
  fcntl(Fd, F_SETFL, Flags | O_NONBLOCK);
  const std::string Filler(65536, '#');
  std::size_t Filled = 0;
  for (ssize_t Count = 0; (Count = write(Fd, Filler.data(), Filler.size())) > 0;) {
    Filled += static_cast<std::size_t>(Count);
  }
  fcntl(Fd, F_SETFL, Flags);
  char Taken[65536];
  for (std::size_t Left = Room; Left > 0;) {
    const ssize_t Count = read(ReadEnd, Taken, std::min(Left, sizeof Taken));
    if (Count <= 0) {
      Fail("make room in the pipe");
    }
    Left -= static_cast<std::size_t>(Count);
  }
  if (Filled <= Room) {
    Fail("fill the pipe");
  }
  return Filled - Room;
}

// Asleep inside write(2) on descriptor Fd.
bool BlockedWriting(pid_t Child, int Fd) {
  if (StateOf(Child) != 'S') {
    return false;
  }
  std::istringstream Call(ProcFile(Child, "syscall"));
  long Number = -1;
  std::string FirstArgument;
  Call >> Number >> FirstArgument;
  return Number == start::WriteCall() && std::strtol(FirstArgument.c_str(), nullptr, 16) == Fd;
}

// Signal is sent but the child has not taken it yet.
bool SignalPending(pid_t Child, int Signal) {
  std::istringstream Status(ProcFile(Child, "status"));
  const unsigned long long Bit = 1ULL << static_cast<unsigned>(Signal - 1);
  for (std::string Line; std::getline(Status, Line);) {
    if (Line.starts_with("SigPnd:") || Line.starts_with("ShdPnd:")) {
      if ((std::strtoull(Line.c_str() + 7, nullptr, 16) & Bit) != 0) {
        return true;
      }
    }
  }
  return false;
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

// The harness's side of a program it started.
struct Started {
  pid_t Child = -1;
  int ToChild = -1;                      // where the feed goes, or -1
  std::array<int, 2> FromChild{-1, -1};  // standard output and error, when connected
  std::array<std::size_t, 2> Filler{};   // the '#' in them before the program's bytes
  std::FILE* OutputFile = nullptr;       // for Output::LimitedFile
  std::FILE* ErrorFile = nullptr;        // for Errors::FileAtLimit
};

// Writes the whole feed to Fd.
void WriteFeed(int Fd, const std::vector<Piece>& Pieces) {
  Feeder Feed(Pieces);
  for (std::string_view Next = Feed.Next(65536); !Next.empty(); Next = Feed.Next(65536)) {
    if (write(Fd, Next.data(), Next.size()) != static_cast<ssize_t>(Next.size())) {
      Fail("write the feed");
    }
  }
}

// The program's input when the feed is not piped: a file holding it, or a
// socket whose peer wrote it and went away without reading what it was
// sent, so that reads give the feed, then ECONNRESET. -1 for a pipe.
int InputOf(const Options& How) {
  if (How.In == Input::File) {
    std::FILE* File = std::tmpfile();
    const int Fd = dup(fileno(File));
    std::fclose(File);
    WriteFeed(Fd, How.Feed);
    lseek(Fd, 0, SEEK_SET);
    return Fd;
  }
  if (How.In != Input::ResetSocket) {
    return -1;
  }
  int Ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0 ||
      write(Ends[0], "?", 1) != 1) {
    Fail("socketpair");
  }
  WriteFeed(Ends[1], How.Feed);
  close(Ends[1]);  // with "?" unread: a reset
  return Ends[0];
}

// Makes the program's streams as How says and starts it on them.
Started Start(const std::string& Program, const Options& How) {
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int InPipe[2];
  int OutPipe[2];
  int ErrPipe[2];
  if (pipe2(InPipe, O_CLOEXEC) != 0 || pipe2(OutPipe, O_CLOEXEC) != 0 ||
      pipe2(ErrPipe, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  Started Run;
  const int Given = InputOf(How);
  if (How.Out == Output::FilledPipe || How.Out == Output::FilledNonBlocking) {
    if (How.Out == Output::FilledPipe) {
      // As small as the system allows (it may round the size up): the filler is small.
      fcntl(OutPipe[1], F_SETPIPE_SZ, static_cast<int>(4096 + How.Room));
    }
    Run.Filler[0] = FillPipe(OutPipe[1], OutPipe[0], How.Room);
    if (How.Out == Output::FilledNonBlocking) {
      fcntl(OutPipe[1], F_SETFL, O_NONBLOCK);  // shared with the program
    }
  }
  if (How.Err == Errors::FilledPipe) {
    fcntl(ErrPipe[1], F_SETPIPE_SZ, 4096);
    Run.Filler[1] = FillPipe(ErrPipe[1], ErrPipe[0], 0);
  }
  if (How.Out == Output::LimitedFile) {
    Run.OutputFile = std::tmpfile();
  }
  if (How.Err == Errors::FileAtLimit) {
    Run.ErrorFile = std::tmpfile();
    const std::string Filler(How.FileLimit, '#');
    std::fputs(Filler.c_str(), Run.ErrorFile);
    std::fflush(Run.ErrorFile);
  }

  Run.Child = fork();
  if (Run.Child < 0) {
    Fail("fork");
  }
  if (Run.Child == 0) {
    ResetSignals(How.Parent);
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
      case Input::File:
      case Input::ResetSocket:
        Move(Given, 0);
        break;
    }
    switch (How.Out) {
      case Output::Full:
        Move(open("/dev/full", O_WRONLY), 1);
        break;
      case Output::Closed:
        close(1);
        break;
      case Output::LimitedFile:
        dup2(fileno(Run.OutputFile), 1);
        LimitFileSize(How.FileLimit);
        break;
      default:
        Move(OutPipe[1], 1);
        break;
    }
    switch (How.Err) {
      case Errors::Full:
        Move(open("/dev/full", O_WRONLY), 2);
        break;
      case Errors::ToOutput:
        dup2(1, 2);
        break;
      case Errors::FileAtLimit:
        // Opened anew for appending, as the shell opens it for 2>>.
        Move(open(("/proc/self/fd/" + std::to_string(fileno(Run.ErrorFile))).c_str(),
                  O_WRONLY | O_APPEND),
             2);
        LimitFileSize(How.FileLimit);
        break;
      default:
        Move(ErrPipe[1], 2);
        break;
    }
    start::Exec(Program, How.Display);
  }

  close(InPipe[0]);
  close(OutPipe[1]);
  close(ErrPipe[1]);
  if (Given >= 0) {
    close(Given);
    close(InPipe[1]);
  } else {
    Run.ToChild = InPipe[1];
    fcntl(Run.ToChild, F_SETFL, O_NONBLOCK);
  }
  const bool OutConnected = How.Out != Output::Full && How.Out != Output::Closed &&
                            How.Out != Output::ReaderGone && How.Out != Output::LimitedFile;
  if (OutConnected) {
    Run.FromChild[0] = OutPipe[0];
  } else {
    close(OutPipe[0]);  // before the program runs: a reader gone leaves no race
  }
  if (How.Err == Errors::Pipe || How.Err == Errors::FilledPipe) {
    Run.FromChild[1] = ErrPipe[0];
  } else {
    close(ErrPipe[0]);
  }
  return Run;
}

// Takes what the program writes and gives it its feed and its interrupts,
// until it has closed its output and errors or the time limit has passed.
class Pump {
 public:
  Pump(const Options& Options, Started& Program)
      : How(Options),
        Run(Program),
        Feed(Options.Feed),
        Holding(!Options.FeedAfter.empty()),
        Deadline(Clock::now() + Options.Limit) {
    for (std::size_t I = 0; I < 2; ++I) {
      Held[I] = Run.Filler[I] > 0;
    }
  }

  // Why the program had to be killed, or "" when it ended.
  std::string Go() {
    while (Run.FromChild[0] >= 0 || Run.FromChild[1] >= 0) {
      if (Clock::now() > Deadline) {
        kill(Run.Child, SIGKILL);
        return "still ran after " + std::to_string(How.Limit.count()) + " s";
      }
      Interrupt();
      if (!Release()) {
        kill(Run.Child, SIGKILL);
        return "was blocked again after its last SIGINT, on a stream never to be read";
      }
      GiveFeed();
      Transfer();
    }
    return "";
  }

  std::array<std::string, 2> Taken;

 private:
  // Blocked where the test wants it: writing to the filled stream, or else
  // asleep in any call.
  [[nodiscard]] bool Blocked() const {
    if (How.Out == Output::FilledPipe) {
      return BlockedWriting(Run.Child, 1);
    }
    if (How.Err == Errors::FilledPipe) {
      return BlockedWriting(Run.Child, 2);
    }
    return StateOf(Run.Child) == 'S';
  }

  [[nodiscard]] bool Ended() const { return StateOf(Run.Child) == 'Z'; }

  void Interrupt() {
    if (Sent == How.Interrupt.Times) {
      return;
    }
    if (Ended()) {
      Sent = How.Interrupt.Times;  // nothing left to interrupt
      return;
    }
    // The first is due once its text (if any) was written and the program
    // blocks; each later one once the last was taken and it blocks again.
    const bool First = Sent == 0;
    const bool TextCame = Taken[0].find(How.Interrupt.After) != std::string::npos;
    const bool Due = (First ? TextCame : !SignalPending(Run.Child, SIGINT)) && Blocked();
    if (Due) {
      kill(Run.Child, SIGINT);
      ++Sent;
    }
  }

  // A filled stream is read once the program is blocked on it and every
  // interrupt is sent and taken (or it ended): reading sooner could let a
  // write finish before the program meets the full pipe or the signal.
  // False when the program waits on a stream that stays unread.
  bool Release() {
    if (!Held[0] && !Held[1]) {
      return true;
    }
    if (Ended()) {
      Held = {false, false};
      return true;
    }
    // With no interrupt to send, the program has met the stream once it
    // blocks; else once every interrupt is sent and taken.
    const bool NoneToSend = How.Interrupt.Times == 0;
    const bool AllSent = Sent == How.Interrupt.Times;
    const bool Settled = NoneToSend ? Blocked() : AllSent && !SignalPending(Run.Child, SIGINT);
    if (!Settled) {
      return true;
    }
    if (How.Interrupt.ThenRead) {
      Held = {false, false};
      return true;
    }
    // Left unread: the program must not block on it again.
    return !Blocked();
  }

  void GiveFeed() {
    if (Holding && Taken[0].find(How.FeedAfter) != std::string::npos) {
      Holding = false;
      if (How.Out == Output::ReaderLeaves) {
        close(Run.FromChild[0]);
        Run.FromChild[0] = -1;
      }
    }
    if (Run.ToChild < 0 || Holding || !Pending.empty() || FeedDone) {
      return;
    }
    if (How.Interrupt.ThenFeed &&
        (Sent < How.Interrupt.Times || SignalPending(Run.Child, SIGINT))) {
      return;
    }
    if (How.Feeding == Pace::Typed) {
      int Unread = 0;
      if (ioctl(Run.ToChild, FIONREAD, &Unread) != 0 || Unread > 0 || StateOf(Run.Child) != 'S') {
        return;  // the program has not yet taken all and come back for more
      }
    }
    Pending = Feed.Next(How.Feeding == Pace::Trickle ? 1 : 65536);
    FeedDone = Pending.empty();
    if (FeedDone && How.Interrupt.Times == 0) {
      close(Run.ToChild);
      Run.ToChild = -1;
    }
  }

  void Transfer() {
    std::array<pollfd, 3> Watch{{{Held[0] ? -1 : Run.FromChild[0], POLLIN, 0},
                                 {Held[1] ? -1 : Run.FromChild[1], POLLIN, 0},
                                 {Pending.empty() ? -1 : Run.ToChild, POLLOUT, 0}}};
    poll(Watch.data(), Watch.size(), 10);
    for (std::size_t I = 0; I < 2; ++I) {
      if ((Watch[I].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      // A filled stream is read slowly, so that the program's writes to it
      // are cut short.
      char Buffer[65536];
      const std::size_t Most = Run.Filler[I] > 0 ? 4096 : sizeof Buffer;
      const ssize_t Count = read(Run.FromChild[I], Buffer, Most);
      if (Count > 0) {
        Taken[I].append(Buffer, static_cast<std::size_t>(Count));
        if (Run.Filler[I] > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      } else if (Count == 0 || errno != EINTR) {
        close(Run.FromChild[I]);
        Run.FromChild[I] = -1;
      }
    }
    if ((Watch[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t Count = write(Run.ToChild, Pending.data(), Pending.size());
      if (Count > 0) {
        Pending.remove_prefix(static_cast<std::size_t>(Count));
        if (How.Feeding == Pace::Trickle) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      } else if (Count < 0 && errno == EPIPE) {
        // The program stopped reading: the rest of the input is not needed.
        close(Run.ToChild);
        Run.ToChild = -1;
      }
    }
  }

  const Options& How;
  Started& Run;
  Feeder Feed;
  std::string_view Pending;
  bool FeedDone = false;
  bool Holding;
  int Sent = 0;  // SIGINTs so far
  std::array<bool, 2> Held{};
  Clock::time_point Deadline;
};

// Text less the Filler '#' that must start it.
std::string WithoutFiller(const std::string& Text, std::size_t Filler, const char* Stream) {
  if (Text.size() < Filler || Text.find_first_not_of('#') < Filler) {
    throw std::runtime_error(std::string("the filler of ") + Stream +
                             " came out cut: " + Text.substr(0, 200));
  }
  return Text.substr(Filler);
}

}  // namespace

DescriptorLimit::DescriptorLimit(unsigned Most) { ChildDescriptors = Most; }
DescriptorLimit::~DescriptorLimit() { ChildDescriptors = 0; }

Result RunPiped(const std::string& Program, const std::string& Input) {
  Options How;
  How.Feed = {{Input}};
  return RunPiped(Program, How);
}

namespace {

Result RunPipedOnce(const std::string& Program, const Options& How) {
  Started Run = Start(Program, How);
  Pump Pumped(How, Run);
  const std::string Killed = Pumped.Go();
  for (const int Fd : {Run.ToChild, Run.FromChild[0], Run.FromChild[1]}) {
    if (Fd >= 0) {
      close(Fd);
    }
  }

  Result Got;
  int WaitStatus = 0;
  rusage Usage{};
  while (wait4(Run.Child, &WaitStatus, 0, &Usage) < 0 && errno == EINTR) {
  }
  Got.Status = StatusOf(WaitStatus);
  Got.PeakKib = Usage.ru_maxrss;
  if (!Killed.empty()) {
    throw std::runtime_error(Program + " " + Killed +
                             "; it had written: " + Pumped.Taken[0].substr(0, 200));
  }
  Got.Out = WithoutFiller(Pumped.Taken[0], Run.Filler[0], "the output");
  Got.Err = WithoutFiller(Pumped.Taken[1], Run.Filler[1], "the errors");
  if (Run.OutputFile != nullptr) {
    std::rewind(Run.OutputFile);
    for (int C = 0; (C = std::fgetc(Run.OutputFile)) != EOF;) {
      Got.Out += static_cast<char>(C);
    }
    std::fclose(Run.OutputFile);
  }
  if (Run.ErrorFile != nullptr) {
    std::fseek(Run.ErrorFile, static_cast<long>(How.FileLimit), SEEK_SET);
    for (int C = 0; (C = std::fgetc(Run.ErrorFile)) != EOF;) {
      Got.Err += static_cast<char>(C);
    }
    std::fclose(Run.ErrorFile);
  }
  Got.Out = start::PipedText(Got.Out);
  Got.Err = start::PipedText(Got.Err);
  return Got;
}

}  // namespace

Result RunPiped(const std::string& Program, const Options& How) {
  constexpr int MostStarts = 3;
  for (int Starts = 1;; ++Starts) {
    Result Got = RunPipedOnce(Program, How);
    if (Starts == MostStarts || !start::NeverRan(Got.Status, Got.Out, Got.Err)) {
      return Got;
    }
    std::fprintf(stderr, "%s ended with %d before it began; starting it again\n", Program.c_str(),
                 Got.Status);
  }
}

Terminal::Terminal(const std::string& Program, OnTerminal Which, const std::string& Display)
    : Terminal(Program, Setup{.Streams = Which, .Display = Display}) {}

Terminal::Terminal(const std::string& Program, const Setup& How)
    : OutputPiped(!How.Streams.Output) {
  signal(SIGPIPE, SIG_IGN);  // input given after the program ended must not kill the test
  const OnTerminal& Which = How.Streams;
  int In[2] = {-1, -1};
  int Out[2] = {-1, -1};
  int Err[2] = {-1, -1};
  int Go[2] = {-1, -1};  // the program starts when the typed-ahead lines are in
  if ((!Which.Input && How.GivenInput < 0 && pipe2(In, O_CLOEXEC) != 0) ||
      (!Which.Output && pipe2(Out, O_CLOEXEC) != 0) ||
      (!Which.Error && pipe2(Err, O_CLOEXEC) != 0) ||
      (!How.TypedAhead.empty() && pipe2(Go, O_CLOEXEC) != 0)) {
    Fail("pipe");
  }
  const std::array<std::pair<bool, int*>, 2> Filled{
      {{How.FilledOutput && !Which.Output, Out}, {How.FilledErrors && !Which.Error, Err}}};
  for (std::size_t I = 0; I < Filled.size(); ++I) {
    if (Filled[I].first) {
      int* Ends = Filled[I].second;
      fcntl(Ends[1], F_SETPIPE_SZ, 4096);
      Filler[I] = FillPipe(Ends[1], Ends[0], 0);
      Held[I + 1] = true;
    }
  }
  termios Modes{};
  cfmakeraw(&Modes);
  // A cooked terminal as a login shell leaves it: line editing, echo, ^C.
  Modes.c_iflag = ICRNL | IXON;
  Modes.c_oflag = OPOST | ONLCR;
  Modes.c_lflag = ISIG | ICANON | ECHOE | ECHOK | ECHOKE | IEXTEN;
  Modes.c_lflag |=
      (How.Echo ? ECHO : 0U) | (How.EchoLineEnd ? ECHONL : 0U) | (How.EchoControl ? ECHOCTL : 0U);
  if (How.Raw) {
    Modes.c_iflag = 0;
    Modes.c_oflag = 0;
    Modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON);
  }
  Modes.c_cflag |= CS8 | CREAD;
  Modes.c_cc[VINTR] = 3;
  Modes.c_cc[VERASE] = 127;
  Modes.c_cc[VEOF] = 4;
  Modes.c_cc[VSTART] = 0x11;
  Modes.c_cc[VSTOP] = 0x13;
  Modes.c_cc[VMIN] = 1;
  cfsetspeed(&Modes, B38400);
  winsize Size{24, 80, 0, 0};
  Child = forkpty(&Master, nullptr, &Modes, &Size);
  if (Child < 0) {
    Fail("forkpty");
  }
  if (Child == 0) {
    ResetSignals(How.Parent);
    if (Go[0] >= 0) {
      // Told once the echo is shown; then the lines must be in the terminal
      // (a canonical terminal counts whole lines only).
      char Byte = 0;
      const bool Told = read(Go[0], &Byte, 1) == 1;
      for (int Tries = 0; Told && Tries < 10000; ++Tries) {
        int Ready = 0;
        if (ioctl(0, FIONREAD, &Ready) != 0 ||
            static_cast<std::size_t>(Ready) >= How.TypedAhead.size()) {
          break;
        }
        usleep(1000);
      }
    }
    if (!Which.Input) {
      dup2(How.GivenInput >= 0 ? How.GivenInput : In[0], 0);
    }
    if (!Which.Output) {
      dup2(Out[1], 1);
    }
    if (!Which.Error) {
      dup2(Err[1], 2);
    }
    start::Exec(Program, How.Display);
  }
  // Each pipe keeps only the harness's end here; -1 stays -1.
  for (int* End : {&In[0], &Out[1], &Err[1], &Go[0]}) {
    if (*End >= 0) {
      close(*End);
    }
  }
  InputPipe = In[1];
  OutputPipe = Out[0];
  ErrorPipe = Err[0];
  if (Go[1] >= 0) {
    Type(How.TypedAhead);
    std::string Echo;
    for (const char C : How.TypedAhead) {
      if (How.Echo || (C == '\n' && How.EchoLineEnd)) {
        Echo += C;
      }
    }
    const auto Deadline = Clock::now() + std::chrono::seconds(10);
    while (Shown.size() < Echo.size() && Clock::now() < Deadline) {
      ReadSome(std::chrono::milliseconds(10));
    }
    if (Shown != Echo || write(Go[1], "!", 1) != 1) {
      Fail(("type ahead (the screen shows " + Shown + ")").c_str());
    }
    close(Go[1]);
  }
}

Terminal::~Terminal() {
  if (!Ended) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  for (const int Fd : {Master, InputPipe, OutputPipe, ErrorPipe}) {
    if (Fd >= 0) {
      close(Fd);
    }
  }
}

bool Terminal::AllRead() const { return ScreenClosed && OutputPipe < 0 && ErrorPipe < 0; }

bool Terminal::ReadSome(std::chrono::milliseconds Limit) {
  if (AllRead()) {
    return false;
  }
  std::array<pollfd, 3> Watch{{{ScreenClosed || Held[0] ? -1 : Master, POLLIN, 0},
                               {Held[1] ? -1 : OutputPipe, POLLIN, 0},
                               {Held[2] ? -1 : ErrorPipe, POLLIN, 0}}};
  if (poll(Watch.data(), Watch.size(), static_cast<int>(Limit.count())) <= 0) {
    return false;
  }
  bool Any = false;
  char Buffer[4096];
  const std::array<std::pair<int*, std::string*>, 2> Pipes{
      {{&OutputPipe, &Piped}, {&ErrorPipe, &PipedErr}}};
  for (std::size_t I = 0; I < Pipes.size(); ++I) {
    if ((Watch[I + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      continue;
    }
    int& Fd = *Pipes[I].first;
    const ssize_t Count = read(Fd, Buffer, sizeof Buffer);
    if (Count > 0) {
      const std::size_t Dropped = std::min(Filler[I], static_cast<std::size_t>(Count));
      if (std::find_if(Buffer, Buffer + Dropped, [](char C) { return C != '#'; }) !=
          Buffer + Dropped) {
        throw std::runtime_error("the filler of a pipe came out cut");
      }
      Filler[I] -= Dropped;
      Pipes[I].second->append(Buffer + Dropped, static_cast<std::size_t>(Count) - Dropped);
      Any = true;
    } else if (Count == 0 || errno != EINTR) {
      close(Fd);
      Fd = -1;
    }
  }
  if ((Watch[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    const ssize_t Count = read(Master, Buffer, sizeof Buffer);
    // EIO once the program has gone and all it showed has been read.
    ScreenClosed = Count == 0 || (Count < 0 && errno != EINTR && errno != EAGAIN);
    if (Count > 0) {
      start::Show(std::string_view(Buffer, static_cast<std::size_t>(Count)), Drawn, Shown);
    }
    Any = Any || Count > 0;
  }
  return Any;
}

bool Terminal::WaitFor(const std::string& Text, std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  const std::string& Output = OutputPiped ? Piped : Shown;
  while (!Output.ends_with(Text)) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    if (Left.count() <= 0 || !ReadSome(Left)) {
      return Output.ends_with(Text);
    }
  }
  return true;
}

std::size_t Terminal::BytesRead() const {
  std::istringstream Io(ProcFile(Child, "io"));
  for (std::string Line; std::getline(Io, Line);) {
    if (Line.starts_with("rchar:")) {
      return static_cast<std::size_t>(std::strtoull(Line.c_str() + 6, nullptr, 10));
    }
  }
  return 0;
}

bool Terminal::WaitUntilRead(std::size_t Total, std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (BytesRead() < Total) {
    if (Clock::now() > Deadline) {
      return false;
    }
    ReadSome(std::chrono::milliseconds(10));
  }
  return true;
}

void Terminal::ReadFor(std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  for (auto Left = Limit; Left.count() > 0;
       Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now())) {
    if (!ReadSome(Left)) {
      return;
    }
  }
}

void Terminal::Type(const std::string& Keys) {
  const auto Deadline = Clock::now() + std::chrono::seconds(10);
  while (!start::TakesKeys(Master) && Clock::now() < Deadline) {
    ReadSome(std::chrono::milliseconds(5));
  }
  const std::string Sent = start::Keys(Keys);
  if (write(Master, Sent.data(), Sent.size()) != static_cast<ssize_t>(Sent.size())) {
    Fail("write to terminal");
  }
}

bool Terminal::InterruptTaken(std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (SignalPending(Child, SIGINT) && StateOf(Child) != 'Z') {
    if (Clock::now() > Deadline) {
      return false;
    }
    Pause();
  }
  return true;
}

bool Terminal::SendInterrupt(std::chrono::milliseconds Limit) {
  kill(Child, SIGINT);
  return InterruptTaken(Limit);
}

bool Terminal::WaitUntilBlockedWriting(int Fd, std::chrono::milliseconds Limit) {
  const auto Deadline = Clock::now() + Limit;
  while (!BlockedWriting(Child, Fd)) {
    if (Clock::now() > Deadline) {
      return false;
    }
    Pause();
  }
  return true;
}

void Terminal::Hold(Side Which) { Held[static_cast<int>(Which)] = true; }
void Terminal::Release(Side Which) { Held[static_cast<int>(Which)] = false; }

void Terminal::Pause() {
  if (AllRead() || !ReadSome(std::chrono::milliseconds(10))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Terminal::Give(const std::string& Bytes) {
  if (InputPipe < 0 ||
      write(InputPipe, Bytes.data(), Bytes.size()) != static_cast<ssize_t>(Bytes.size())) {
    Fail("write to the input pipe");
  }
}

void Terminal::EndInput() {
  if (InputPipe >= 0) {
    close(InputPipe);
    InputPipe = -1;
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
  std::fill(std::begin(Held), std::end(Held), false);
  // Waits for the end of what the program showed, not for a quiet spell: the
  // terminal may hand over its last bytes late on a busy machine. A screen
  // still open at the limit is not taken for the whole of it.
  while (!AllRead()) {
    if (Clock::now() > Deadline) {
      throw std::runtime_error("the program ended, but what it showed was not all read within " +
                               std::to_string(Limit.count()) + " ms; so far: " + Shown);
    }
    ReadSome(std::chrono::milliseconds(10));
  }
  return StatusOf(WaitStatus);
}

}  // namespace harness
