// SPDX-License-Identifier: MIT
// The library as a program of its own meets it, built outside the
// library's tree. Each row runs in a process of its own, so that a row the
// console ends by its default end ends only that process; a row passes when
// its process ends with the row's status.
// Usage: party_test [ROW...]  (no row: every row)
#include "party.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <textdialogue/console.hpp>
#include <thread>
#include <utility>
#include <vector>

namespace td = textdialogue;

namespace {

// What a process that a row's end should leave but does not is given
// before the row counts as hung.
constexpr int WaitLimitMs = 20000;

struct Ended {
  int Status;
};

void ThrowEnd(int Status) { throw Ended{Status}; }

bool Fail(const char* Format, ...) {
  std::va_list Arguments;
  va_start(Arguments, Format);
  std::fputs("  ", stderr);
  std::vfprintf(stderr, Format, Arguments);
  std::fputs("\n", stderr);
  va_end(Arguments);
  return false;
}

// A file that holds Text, read from its start.
int FileOf(const std::string& Text) {
  char Name[] = "/tmp/party-XXXXXX";
  const int Fd = mkstemp(Name);
  unlink(Name);
  if (Fd < 0 || write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size())) {
    std::perror("a file of answers");
    std::exit(3);
  }
  lseek(Fd, 0, SEEK_SET);
  return Fd;
}

std::string Contents(int Fd) {
  std::string Text;
  char Bytes[4096];
  lseek(Fd, 0, SEEK_SET);
  for (ssize_t Got = read(Fd, Bytes, sizeof Bytes); Got > 0; Got = read(Fd, Bytes, sizeof Bytes)) {
    Text.append(Bytes, static_cast<std::size_t>(Got));
  }
  return Text;
}

// The file that Fd is open on.
std::pair<dev_t, ino_t> FileOfDescriptor(int Fd) {
  struct stat Status {};
  return fstat(Fd, &Status) == 0 ? std::pair{Status.st_dev, Status.st_ino}
                                 : std::pair<dev_t, ino_t>{};
}

// Where the dialogue writes: a file, a pipe that no one reads, or a file
// that may grow by 10 bytes alone (the prompt is longer).
enum class Output { File, BrokenPipe, FileTooLarge };

// Runs the dialogue over files with an end handler that throws; its status
// and what it wrote (and its report). Between Open and the dialogue,
// Meanwhile runs, given the descriptors the console was opened on. The
// files are closed afterwards: the process has the descriptors it had.
int RunDialogue(
    const std::string& Answers, Output Where, std::string& Written,
    const std::function<void(int, int, int)>& Meanwhile = [](int, int, int) {}) {
  const int In = FileOf(Answers);
  const int Out = FileOf("");
  int Pipe[2] = {-1, -1};
  if (Where == Output::BrokenPipe && pipe(Pipe) == 0) {
    close(Pipe[0]);
  }
  // For Close to close.
  const int OutCopy = Where == Output::BrokenPipe ? Pipe[1] : dup(Out);
  const auto OutFile = FileOfDescriptor(OutCopy);
  td::SetEndHandler(ThrowEnd);
  int Status = 0;
  try {
    td::Open(In, OutCopy, Out);
    if (Where == Output::FileTooLarge) {
      const rlimit Limit{10, 10};
      setrlimit(RLIMIT_FSIZE, &Limit);
    }
    Meanwhile(In, OutCopy, Out);
    AskPrices();
    Status = td::Close();
  } catch (const Ended& End) {
    Status = End.Status;
  }
  Written = Contents(Out);
  if (FileOfDescriptor(OutCopy) == OutFile) {
    close(OutCopy);  // an error end leaves it open
  }
  close(In);
  close(Out);
  return Status;
}

// The descriptors open now.
std::vector<int> OpenDescriptors() {
  std::vector<int> Open;
  for (int Fd = 0; Fd < 1024; ++Fd) {
    if (fcntl(Fd, F_GETFD) != -1) {
      Open.push_back(Fd);
    }
  }
  return Open;
}

// The signals' handling that the console takes while it is open.
constexpr int Taken[] = {SIGINT, SIGPIPE, SIGXFSZ};
constexpr const char* TakenNames[] = {"SIGINT", "SIGPIPE", "SIGXFSZ"};

struct Handling {
  struct sigaction Actions[3];
  sigset_t Mask;
};

Handling HandlingNow() {
  Handling Now{};
  for (int Index = 0; Index < 3; ++Index) {
    sigaction(Taken[Index], nullptr, &Now.Actions[Index]);
  }
  pthread_sigmask(SIG_SETMASK, nullptr, &Now.Mask);
  return Now;
}

bool SameSets(const sigset_t& One, const sigset_t& Other) {
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    if (sigismember(&One, Signal) != sigismember(&Other, Signal)) {
      return false;
    }
  }
  return true;
}

// What differs, in words; empty when nothing does.
std::string Differences(const Handling& Before, const Handling& After) {
  std::string Said;
  for (int Index = 0; Index < 3; ++Index) {
    const struct sigaction& Was = Before.Actions[Index];
    const struct sigaction& Is = After.Actions[Index];
    const bool Info = (Was.sa_flags & SA_SIGINFO) != 0;
    const bool SameHandler =
        Info ? Was.sa_sigaction == Is.sa_sigaction : Was.sa_handler == Is.sa_handler;
    if (!SameHandler || Was.sa_flags != Is.sa_flags || !SameSets(Was.sa_mask, Is.sa_mask)) {
      Said += std::string(" ") + TakenNames[Index] + "'s handling";
    }
  }
  if (!SameSets(Before.Mask, After.Mask)) {
    Said += " the mask";
  }
  return Said;
}

// Calls of the program's own handlers: the console's signals are not theirs.
volatile std::sig_atomic_t OwnCalls = 0;

extern "C" {
static void OwnHandler(int /*Signal*/) { OwnCalls = OwnCalls + 1; }
static void OwnInfoHandler(int /*Signal*/, siginfo_t* /*Info*/, void* /*Context*/) {
  OwnCalls = OwnCalls + 1;
}
}

void Handle(int Signal, void (*Handler)(int), int Flags, int MaskedSignal) {
  struct sigaction Action {};
  Action.sa_handler = Handler;
  Action.sa_flags = Flags;
  sigemptyset(&Action.sa_mask);
  if (MaskedSignal != 0) {
    sigaddset(&Action.sa_mask, MaskedSignal);
  }
  sigaction(Signal, &Action, nullptr);
}

void Block(int Signal) {
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, Signal);
  pthread_sigmask(SIG_BLOCK, &Set, nullptr);
}

// What a program set up before it opened the console. Each of the three
// signals is set here through the C library, as the console sets them: on
// Linux the library adds a flag of its own to an action it sets, which a
// disposition never set (the one the process started with) lacks.
struct Setup {
  const char* Name;
  void (*Apply)();
  bool InterruptIgnored;
};
const Setup Setups[] = {
    {"own-handler",
     [] {
       Handle(SIGINT, OwnHandler, SA_RESTART, SIGTERM);
       Handle(SIGPIPE, SIG_IGN, 0, 0);
       Handle(SIGXFSZ, SIG_DFL, 0, 0);
       Block(SIGXFSZ);
     },
     false},
    {"info-handler-blocked",
     [] {
       struct sigaction Action {};
       Action.sa_sigaction = OwnInfoHandler;
       Action.sa_flags = SA_SIGINFO | SA_NODEFER;
       sigemptyset(&Action.sa_mask);
       sigaddset(&Action.sa_mask, SIGUSR1);
       sigaction(SIGINT, &Action, nullptr);
       Handle(SIGPIPE, OwnHandler, SA_NODEFER, SIGQUIT);
       Handle(SIGXFSZ, SIG_IGN, 0, 0);
       Block(SIGINT);
       Block(SIGXFSZ);
     },
     false},
    {"interrupt-ignored",
     [] {
       Handle(SIGINT, SIG_IGN, 0, 0);
       Handle(SIGPIPE, SIG_DFL, 0, 0);
       Handle(SIGXFSZ, SIG_DFL, SA_RESTART, SIGPIPE);
     },
     true},
};

// How the dialogue ends.
struct Ending {
  const char* Name;
  const char* Answers;
  bool Interrupt;  // Ctrl+C just after Open
  bool OpenAgain;  // Open called once more just after Open
  Output Where;
  int Status;
};
const Ending Endings[] = {
    {"close", "0\n12\n500\n20\n", false, false, Output::File, 0},
    {"bad-number", "3\nten\n", false, false, Output::File, td::BadNumber},
    {"end-of-input", "3\n", false, false, Output::File, td::EndOfInput},
    {"ctrl-c", "3\n20\n", true, false, Output::File, td::Interrupted},
    {"opened-twice", "3\n20\n", false, true, Output::File, 0},
    // The signal the failed write raised is not the program's.
    {"broken-pipe", "3\n20\n", false, false, Output::BrokenPipe, td::WriteFailed},
    {"file-too-large", "3\n20\n", false, false, Output::FileTooLarge, td::WriteFailed},
};

// The process finds its own handling again after the console's end.
bool GivenBack(const Setup& Before, const Ending& End) {
  Before.Apply();
  const Handling Was = HandlingNow();
  const std::vector<int> Descriptors = OpenDescriptors();
  std::string Written;
  const int Status = RunDialogue(End.Answers, End.Where, Written, [&](int In, int Out, int Error) {
    if (End.Interrupt) {
      raise(SIGINT);
    }
    if (End.OpenAgain) {
      td::Open(In, Out, Error);
    }
  });
  if (Status != End.Status) {
    return Fail("ended with %d, not %d; wrote: %s", Status, End.Status, Written.c_str());
  }
  const std::string Changed = Differences(Was, HandlingNow());
  if (!Changed.empty()) {
    return Fail("not as before:%s", Changed.c_str());
  }
  sigset_t Pending;
  sigpending(&Pending);
  for (int Index = 0; Index < 3; ++Index) {
    if (sigismember(&Pending, Taken[Index]) == 1) {
      return Fail("%s is pending", TakenNames[Index]);
    }
  }
  if (OwnCalls != 0) {
    return Fail("the program's own handler ran");
  }
  return OpenDescriptors() == Descriptors || Fail("the console left descriptors open");
}

// The scheduling state of thread Id (R, S, D...), from /proc.
char StateOf(pid_t Id) {
  const std::string Path = "/proc/self/task/" + std::to_string(Id) + "/stat";
  std::FILE* File = std::fopen(Path.c_str(), "r");
  if (File == nullptr) {
    return '?';
  }
  char Line[512] = {};
  const std::size_t Got = std::fread(Line, 1, sizeof Line - 1, File);
  std::fclose(File);
  const char* Close = std::strrchr(Line, ')');
  return Close != nullptr && Close + 2 < Line + Got ? Close[2] : '?';
}

// A dialogue on a thread of its own waits for an answer that does not
// come; Ctrl+C lands on the thread Target names, and the console's default
// end ends the process with 255.
enum class Target { MainThread, DialogueThread, Process };

bool InterruptedOnThread(Target Where) {
  int Input[2];
  int Output[2];
  if (pipe(Input) != 0 || pipe(Output) != 0) {
    return Fail("no pipes");
  }
  std::atomic<pid_t> Waiting{0};
  std::thread Dialogue([&] {
    Waiting.store(gettid());
    td::Open(Input[0], Output[1], 2);
    AskPrices();
    td::Close();
    Fail("the dialogue ended normally");
    _exit(1);
  });
  const std::string Prompt = "How many guests? ";
  std::string Shown;
  char Bytes[64];
  while (Shown.size() < Prompt.size()) {
    const ssize_t Got = read(Output[0], Bytes, sizeof Bytes);
    if (Got <= 0) {
      Fail("no prompt");
      _exit(1);
    }
    Shown.append(Bytes, static_cast<std::size_t>(Got));
  }
  // Asleep in its wait for input: the prompt went out before it.
  for (int Waited = 0; StateOf(Waiting.load()) != 'S'; ++Waited) {
    if (Waited == WaitLimitMs) {
      Fail("the dialogue never waits");
      _exit(1);
    }
    poll(nullptr, 0, 1);
  }
  switch (Where) {
    case Target::MainThread:
      pthread_kill(pthread_self(), SIGINT);
      break;
    case Target::DialogueThread:
      pthread_kill(Dialogue.native_handle(), SIGINT);
      break;
    case Target::Process:
      kill(getpid(), SIGINT);
      break;
  }
  // The console's end leaves the process from the dialogue's thread.
  timespec Start{};
  clock_gettime(CLOCK_MONOTONIC, &Start);
  for (;;) {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const long Spent = (Now.tv_sec - Start.tv_sec) * 1000 + (Now.tv_nsec - Start.tv_nsec) / 1000000;
    if (Spent >= WaitLimitMs) {
      break;
    }
    poll(nullptr, 0, static_cast<int>(WaitLimitMs - Spent));
  }
  Fail("the dialogue still waits %d ms after Ctrl+C", WaitLimitMs);
  _exit(1);
}

double ThreadSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// Output on a descriptor past the old select limits, to a full non-blocking
// pipe: the console sleeps until the pipe takes more, and then writes it
// all, in order.
bool WaitsOnHighDescriptor() {
  constexpr int Descriptor = 1500;
  rlimit Limit{};
  getrlimit(RLIMIT_NOFILE, &Limit);
  if (Limit.rlim_cur <= Descriptor) {
    Limit.rlim_cur = Limit.rlim_max < 2048 ? Limit.rlim_max : 2048;
    setrlimit(RLIMIT_NOFILE, &Limit);
  }
  int Pipe[2];
  if (pipe(Pipe) != 0 || dup2(Pipe[1], Descriptor) != Descriptor) {
    return Fail("no descriptor %d: %s", Descriptor, std::strerror(errno));
  }
  close(Pipe[1]);
  fcntl(Descriptor, F_SETFL, O_NONBLOCK);
  std::string Expected;
  const std::string Filler(4096, '.');
  for (ssize_t Put = 0; Put >= 0; Put = write(Descriptor, Filler.data(), Filler.size())) {
    Expected.append(Filler, 0, static_cast<std::size_t>(Put));
  }

  std::atomic<pid_t> Writer{0};
  std::atomic<bool> Slept{false};
  std::string Read;
  std::thread Reader([&] {
    while (Writer.load() == 0) {
      std::this_thread::yield();
    }
    for (int Waited = 0; Waited < WaitLimitMs && !Slept.load(); ++Waited) {
      Slept.store(StateOf(Writer.load()) == 'S');
      poll(nullptr, 0, 1);
    }
    char Bytes[65536];
    for (ssize_t Got = read(Pipe[0], Bytes, sizeof Bytes); Got > 0;
         Got = read(Pipe[0], Bytes, sizeof Bytes)) {
      Read.append(Bytes, static_cast<std::size_t>(Got));
    }
  });

  std::string Chunk(1024, ' ');
  td::SetEndHandler(ThrowEnd);
  int Status = 0;
  const double Before = ThreadSeconds();
  try {
    td::Open(FileOf(""), Descriptor, 2);
    Writer.store(gettid());
    for (int Count = 0; Count < 256; ++Count) {
      Chunk.assign(1024, static_cast<char>('a' + Count % 26));
      Expected += Chunk;
      td::WriteText(Chunk);
      td::CheckIo();
    }
    Status = td::Close();
  } catch (const Ended& End) {
    Status = End.Status;
  }
  const double Spent = ThreadSeconds() - Before;
  Reader.join();
  bool Passed = true;
  if (Status != 0) {
    Passed = Fail("ended with %d", Status);
  }
  if (!Slept.load()) {
    Passed = Fail("the write never slept while the pipe was full");
  }
  if (Spent > 1.0) {
    Passed = Fail("the write took %.2f s of processor time", Spent);
  }
  if (Read != Expected) {
    Passed = Fail("%zu bytes came out, not the %zu written", Read.size(), Expected.size());
  }
  return Passed;
}

// The calls a dialogue of one's own needs beyond the programs': each
// returns whether the console did as its page says.

// Opens the console on files: answers, output and error.
struct Files {
  explicit Files(const std::string& Answers)
      : In(FileOf(Answers)), Out(FileOf("")), Err(FileOf("")), Copy(dup(Out)) {
    td::Open(In, Copy, Err);
  }
  int In;
  int Out;
  int Err;
  int Copy;  // for Close to close
};

bool WritesEveryIntegerWhole() {
  const Files On("");
  const td::Integer16 Guests = 300;
  const td::Integer16 Price = 200;
  td::WriteInteger(Guests * Price);
  td::WriteChar(' ');
  td::WriteInteger(INT64_MIN);
  td::WriteChar(' ');
  td::WriteInteger(UINT64_MAX);
  td::WriteChar(' ');
  td::WriteInteger(4000000000U);
  td::WriteChar(' ');
  td::WriteInteger(td::Integer16{-32768});
  td::CheckIo();
  const std::string Expected = "60000 -9223372036854775808 18446744073709551615 4000000000 -32768";
  return (td::Close() == 0 && Contents(On.Out) == Expected) ||
         Fail("wrote %s, not %s", Contents(On.Out).c_str(), Expected.c_str());
}

// Asks until a number comes; the numbers of refusals and the number, or
// the status of an error end.
int AskAgain(const std::string& Answers, int& Refused, td::Integer16& Number) {
  td::SetEndHandler(ThrowEnd);
  const Files On(Answers);
  Refused = 0;
  try {
    for (;;) {
      td::WriteText("Guests? ");
      td::CheckIo();
      const std::optional<td::Integer16> Answer = td::TryReadInteger();
      td::CheckIo();
      if (Answer) {
        Number = *Answer;
        return td::Close();
      }
      ++Refused;
    }
  } catch (const Ended& End) {
    return End.Status;
  }
}

bool AsksAgain() {
  struct Case {
    const char* Answers;
    int Status;
    int Refused;
    td::Integer16 Number;
  };
  const Case Cases[] = {
      {"ten 12\n", 0, 1, 12},
      {"ten\nx y\n$20\n", 0, 3, 32},
      {"ten", td::EndOfInput, 1, 0},
  };
  bool Passed = true;
  for (const Case& C : Cases) {
    int Refused = -1;
    td::Integer16 Number = 0;
    const int Status = AskAgain(C.Answers, Refused, Number);
    if (Status != C.Status || Refused != C.Refused || (Status == 0 && Number != C.Number)) {
      Passed = Fail("answers %s: status %d, %d refused, %d", C.Answers, Status, Refused, Number);
    }
  }
  return Passed;
}

// An end handler that calls back into the console, then returns: one
// report, nothing of the handler's written, and then the default end.
const Files* CalledBack = nullptr;

bool EndsOnceWhenTheHandlerCallsBack() {
  td::SetEndHandler([](int) {
    td::WriteText("again");
    td::CheckIo();
    td::Close();
    const std::string Report = Contents(CalledBack->Err);
    if (Report != "Runtime error 106 at 0000:0001.\n" || Contents(CalledBack->Out) != "") {
      Fail("the handler's calls wrote %s, reported %s", Contents(CalledBack->Out).c_str(),
           Report.c_str());
      _exit(1);
    }
  });
  const Files On("ten\n");
  CalledBack = &On;
  td::ReadInteger();
  td::CheckIo(td::Place{nullptr, 1});  // a place with no file
  return Fail("no end");
}

bool ClosesOnce() {
  const Files First("");
  td::WriteText("first");
  const Files Second("");
  const bool Written = Contents(First.Out) == "first" || Fail("a second Open lost the output");
  if (td::Close() != 0) {
    return Fail("Close failed");
  }
  // Another file takes the number of the output closed.
  const int Other = dup2(Second.In, Second.Copy);
  return Written && (td::Close() == 0 || Fail("a second Close failed")) &&
         (fcntl(Other, F_GETFD) != -1 || Fail("a second Close closed another file"));
}

struct Row {
  std::string Name;
  std::function<bool()> Run;
  int Status;  // the row's process ends with it
};

std::vector<Row> Rows() {
  std::vector<Row> All;
  for (const Setup& Before : Setups) {
    for (const Ending& End : Endings) {
      if (End.Interrupt && Before.InterruptIgnored) {
        continue;  // Ctrl+C does nothing to such a process
      }
      All.push_back({std::string("given-back/") + Before.Name + "/" + End.Name,
                     [&Before, &End] { return GivenBack(Before, End); }, 0});
    }
  }
  All.push_back({"thread/ctrl-c-on-main-thread",
                 [] { return InterruptedOnThread(Target::MainThread); }, td::Interrupted});
  All.push_back({"thread/ctrl-c-on-dialogue-thread",
                 [] { return InterruptedOnThread(Target::DialogueThread); }, td::Interrupted});
  All.push_back({"thread/ctrl-c-to-process", [] { return InterruptedOnThread(Target::Process); },
                 td::Interrupted});
  All.push_back({"wait/descriptor-1500-full-pipe", WaitsOnHighDescriptor, 0});
  All.push_back({"calls/write-every-integer", WritesEveryIntegerWhole, 0});
  All.push_back({"calls/ask-again", AsksAgain, 0});
  All.push_back({"calls/no-end-handler-is-the-default",
                 [] {
                   td::SetEndHandler(ThrowEnd);
                   td::SetEndHandler(nullptr);
                   const Files On("ten\n");
                   td::ReadInteger();
                   td::CheckIo();
                   return false;
                 },
                 td::BadNumber});
  All.push_back({"calls/end-handler-calls-back", EndsOnceWhenTheHandlerCallsBack, td::BadNumber});
  All.push_back({"calls/open-and-close-twice", ClosesOnce, 0});
  return All;
}

// Runs Row in a process of its own; its exit status, or -1 when it did not
// end by itself in time.
int RunAlone(const Row& Row) {
  std::fflush(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    _exit(Row.Run() ? 0 : 1);
  }
  int Status = 0;
  for (int Waited = 0; Waited < 3 * WaitLimitMs; Waited += 10) {
    if (waitpid(Child, &Status, WNOHANG) == Child) {
      return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    poll(nullptr, 0, 10);
  }
  kill(Child, SIGKILL);
  waitpid(Child, &Status, 0);
  return -1;
}

}  // namespace

int main(int Count, char** Arguments) {
  int Failed = 0;
  int Ran = 0;
  for (const Row& Row : Rows()) {
    bool Wanted = Count == 1;
    for (int Index = 1; Index < Count; ++Index) {
      Wanted = Wanted || Row.Name == Arguments[Index];
    }
    if (!Wanted) {
      continue;
    }
    ++Ran;
    std::fprintf(stderr, "%s\n", Row.Name.c_str());
    const int Status = RunAlone(Row);
    if (Status != Row.Status) {
      std::fprintf(stderr, "FAIL %s: ended with %d, not %d\n", Row.Name.c_str(), Status,
                   Row.Status);
      ++Failed;
    }
  }
  std::fprintf(stderr, "party_test: %d rows, %d failed\n", Ran, Failed);
  return Failed == 0 && Ran > 0 ? 0 : 1;
}
