// SPDX-License-Identifier: MIT
#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace harness {

#ifdef WINE_PREFIX
const std::string InterruptEcho;
std::string ErasedEcho(const std::string& /*Typed*/) { return ""; }
#else
const std::string InterruptEcho = "^C";
std::string ErasedEcho(const std::string& Typed) {
  std::string Shown;
  for (const char C : Typed) {
    Shown += C;
    Shown += "\b \b";
  }
  return Shown;
}
#endif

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

// True once the process sleeps (blocked in a system call), false if it ended
// or the deadline passed first.
bool WaitUntilAsleep(pid_t Process, Clock::time_point Deadline) {
  while (Clock::now() < Deadline) {
    const char State = StateOf(Process);
    if (State == 'Z') {
      return false;
    }
    if (State == 'S') {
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

// Writes '#' into the pipe until it takes no more; how many it took.
std::size_t FillPipe(int Fd) {
  const int Flags = fcntl(Fd, F_GETFL);
  fcntl(Fd, F_SETFL, Flags | O_NONBLOCK);
  const std::string Filler(65536, '#');
  std::size_t Filled = 0;
  for (ssize_t Count = 0; (Count = write(Fd, Filler.data(), Filler.size())) > 0;) {
    Filled += static_cast<std::size_t>(Count);
  }
  fcntl(Fd, F_SETFL, Flags);
  if (Filled == 0) {
    Fail("fill the output pipe");
  }
  return Filled;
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
  return Number == SYS_write && std::strtol(FirstArgument.c_str(), nullptr, 16) == Fd;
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

[[noreturn]] void Exec(const std::string& Program, [[maybe_unused]] const std::string& Display) {
#ifdef WINE_PREFIX
  // The Windows programs run under wine, in the build's own prefix, with no
  // display unless the test gives one, so that no error box waits unseen.
  // wine's desktop keeps the display of the prefix's first program: runs
  // with a display have a prefix of their own.
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  if (Display.empty()) {
    setenv("WINEPREFIX", WINE_PREFIX, 1);
    unsetenv("DISPLAY");
  } else {
    setenv("WINEPREFIX", WINE_PREFIX "-display", 1);
    setenv("DISPLAY", Display.c_str(), 1);
  }
  execlp("wine", "wine", Program.c_str(), static_cast<char*>(nullptr));
#else
  execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
#endif
  _exit(127);
}

#ifdef WINE_PREFIX
// Windows text back to the tests' "\n" line ends: each CR LF becomes LF; a
// bare LF is marked, so that it matches nothing a test expects.
std::string FromWindowsText(const std::string& Text) {
  std::string Lines;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
      continue;
    }
    if (Text[I] == '\n' && (I == 0 || Text[I - 1] != '\r')) {
      Lines += "<bare LF>";
    }
    Lines += Text[I];
  }
  return Lines;
}

// What wine's console draws, as the screen shows it: escape sequences
// dropped, a move right over the empty end of a line as the blanks there, a
// character erased (back, then erase to the end of the line) gone, and no CRs.
std::string ScreenOf(const std::string& Drawn) {
  std::string Shown;
  for (std::size_t I = 0; I < Drawn.size(); ++I) {
    if (Drawn[I] == '\r') {
      continue;
    }
    if (Drawn.compare(I, 4, "\b\x1b[K") == 0) {
      if (!Shown.empty() && Shown.back() != '\n') {
        Shown.pop_back();
      }
      I += 3;
      continue;
    }
    if (Drawn[I] != '\x1b') {
      Shown += Drawn[I];
      continue;
    }
    if (I + 1 < Drawn.size() && Drawn[I + 1] == ']') {
      // A window title: up to BEL or ESC backslash.
      while (I < Drawn.size() && Drawn[I] != '\a' && Drawn.compare(I, 2, "\x1b\\") != 0) {
        ++I;
      }
      I += I < Drawn.size() && Drawn[I] == '\x1b' ? 1 : 0;
      continue;
    }
    std::size_t End = I + 2;
    while (End < Drawn.size() && (Drawn[End] < 0x40 || Drawn[End] > 0x7e)) {
      ++End;
    }
    if (End < Drawn.size() && Drawn[End] == 'C') {
      const std::string Count = Drawn.substr(I + 2, End - I - 2);
      Shown.append(Count.empty() ? 1 : std::stoul(Count), ' ');
    }
    I = End;
  }
  return Shown;
}
#endif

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
  Result Got;
  if (How.InterruptBlockedWrite) {
    // As small as the system allows; it may round the size up.
    fcntl(OutPipe[1], F_SETPIPE_SZ, 4096);
    Got.Filler = FillPipe(OutPipe[1]);
  } else if (How.Out == Output::NonBlockingFull) {
    Got.Filler = FillPipe(OutPipe[1]);
    fcntl(OutPipe[1], F_SETFL, O_NONBLOCK);  // shared with the program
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
    switch (How.Err) {
      case Errors::Pipe:
        Move(ErrPipe[1], 2);
        break;
      case Errors::Full:
        Move(open("/dev/full", O_WRONLY), 2);
        break;
      case Errors::ToOutput:
        dup2(1, 2);
        break;
    }
    Exec(Program, How.Display);
  }

  close(InPipe[0]);
  close(OutPipe[1]);
  close(ErrPipe[1]);
  int ToChild = InPipe[1];
  fcntl(ToChild, F_SETFL, O_NONBLOCK);

  Feeder Feed(How.Feed);
  std::string_view Pending;
  bool FeedDone = false;
  bool Interrupted = How.InterruptAfter.empty();
  // A test that interrupts keeps the input open so the program stays blocked.
  const bool WillInterrupt =
      !How.InterruptAfter.empty() || How.InterruptBlockedWrite || How.InterruptWhileFull;
  std::array<int, 2> FromChild{OutPipe[0], ErrPipe[0]};
  const auto Deadline = Clock::now() + How.Limit;
  bool TimedOut = false;
  // The output pipe stays unread until the program is blocked writing to it
  // and has taken SIGINT there; reading sooner could let the write finish
  // before the signal is seen.
  enum {
    Reading,
    AwaitBlockedWrite,
    AwaitSignalTaken
  } Stall = How.InterruptBlockedWrite ? AwaitBlockedWrite : Reading;
  bool Holding = !How.FeedAfter.empty();
  if (How.Out == Output::NonBlockingFull) {
    // The program must meet the full pipe; read it only once it waits.
    if (WaitUntilAsleep(Child, Deadline) && How.InterruptWhileFull) {
      kill(Child, SIGINT);
    }
  }

  while (FromChild[0] >= 0 || FromChild[1] >= 0) {
    if (Clock::now() > Deadline) {
      TimedOut = true;
      kill(Child, SIGKILL);
      break;
    }
    if (Stall == AwaitBlockedWrite && BlockedWriting(Child, 1)) {
      kill(Child, SIGINT);
      Stall = AwaitSignalTaken;
    } else if (Stall != Reading) {
      // Reads once the signal is taken, or at once if the program ended some
      // other way, to show what it wrote.
      if (StateOf(Child) == 'Z' || (Stall == AwaitSignalTaken && !SignalPending(Child, SIGINT))) {
        Stall = Reading;
      }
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
    std::array<pollfd, 3> Watch{{{Stall != Reading ? -1 : FromChild[0], POLLIN, 0},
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
#ifdef WINE_PREFIX
  Got.Out = FromWindowsText(Got.Out);
  Got.Err = FromWindowsText(Got.Err);
#endif
  if (TimedOut) {
    throw std::runtime_error(Program + " still ran after " + std::to_string(How.Limit.count()) +
                             " s; it had written: " + Got.Out.substr(0, 200));
  }
  return Got;
}

Terminal::Terminal(const std::string& Program, OnTerminal Which, const std::string& Display)
    : OutputPiped(!Which.Output) {
  signal(SIGPIPE, SIG_IGN);  // input given after the program ended must not kill the test
  int In[2] = {-1, -1};
  int Out[2] = {-1, -1};
  int Err[2] = {-1, -1};
  if ((!Which.Input && pipe2(In, O_CLOEXEC) != 0) ||
      (!Which.Output && pipe2(Out, O_CLOEXEC) != 0) ||
      (!Which.Error && pipe2(Err, O_CLOEXEC) != 0)) {
    Fail("pipe");
  }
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
    if (!Which.Input) {
      dup2(In[0], 0);
    }
    if (!Which.Output) {
      dup2(Out[1], 1);
    }
    if (!Which.Error) {
      dup2(Err[1], 2);
    }
    Exec(Program, Display);
  }
  // Each pipe keeps only the harness's end here; -1 stays -1.
  for (int* End : {&In[0], &Out[1], &Err[1]}) {
    if (*End >= 0) {
      close(*End);
    }
  }
  InputPipe = In[1];
  OutputPipe = Out[0];
  ErrorPipe = Err[0];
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
  std::array<pollfd, 3> Watch{
      {{ScreenClosed ? -1 : Master, POLLIN, 0}, {OutputPipe, POLLIN, 0}, {ErrorPipe, POLLIN, 0}}};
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
      Pipes[I].second->append(Buffer, static_cast<std::size_t>(Count));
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
#ifdef WINE_PREFIX
    if (Count > 0) {
      Drawn.append(Buffer, static_cast<std::size_t>(Count));
      Shown = ScreenOf(Drawn);
    }
#else
    for (ssize_t I = 0; I < Count; ++I) {
      if (Buffer[I] != '\r') {
        Shown.push_back(Buffer[I]);
      }
    }
#endif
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
      return std::strtoull(Line.c_str() + 6, nullptr, 10);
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
#ifdef WINE_PREFIX
  // wine's console takes the terminal raw, some time after the start; keys
  // typed before that would be echoed and edited by the terminal instead.
  const auto Deadline = Clock::now() + std::chrono::seconds(10);
  termios Modes{};
  while (tcgetattr(Master, &Modes) == 0 && (Modes.c_lflag & ICANON) != 0 &&
         Clock::now() < Deadline) {
    ReadSome(std::chrono::milliseconds(5));
  }
  // Enter is then CR.
  std::string Typed = Keys;
  std::replace(Typed.begin(), Typed.end(), '\n', '\r');
  const std::string& Sent = Typed;
#else
  const std::string& Sent = Keys;
#endif
  if (write(Master, Sent.data(), Sent.size()) != static_cast<ssize_t>(Sent.size())) {
    Fail("write to terminal");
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
