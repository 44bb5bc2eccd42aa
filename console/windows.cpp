// SPDX-License-Identifier: MIT
// The console on Windows: ReadFile and WriteFile on the standard handles,
// the console's own line input when input is the console, and Ctrl+C and
// Ctrl+Break through a control handler. The system runs that handler on a
// thread of its own, so it only records the event and cancels the main
// thread's blocked read; all writing stays on the main thread, and output can
// be neither torn nor doubled.
#include "windows.hpp"

#include <io.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform.hpp"

namespace textdialogue::platform {
namespace {

HANDLE InputHandle = nullptr;
HANDLE OutputHandle = nullptr;
HANDLE ErrorHandle = nullptr;
bool InputIsConsole = false;
bool AtLineStart = true;

// The thread that reads and writes, for the handler to cancel its read.
HANDLE MainThread = nullptr;
// Set once per Ctrl+C; the main thread waits on it when the console hands
// over an empty line that a Ctrl+C is known to follow.
HANDLE InterruptEvent = nullptr;
std::atomic<long> Interrupts{0};
// While the main thread is blocked, the count of interrupts at which the
// handler cancels that call; 0 while it is not blocked.
std::atomic<long> CancelAt{0};
// After a normal end kept on view: the next event ends the process.
std::atomic<bool> OnView{false};
// The thread of the latest Ctrl+C, for the process to end after it.
std::atomic<HANDLE> HandlerThread{nullptr};
// The control handler is in the process's list, from Start to GiveBack.
bool HandlerAdded = false;

bool IsConsole(HANDLE Handle) {
  DWORD Mode = 0;
  return GetConsoleMode(Handle, &Mode) != 0;
}

HANDLE HandleOf(int Fd, DWORD Standard) {
  if (Fd >= 0 && Fd <= 2) {
    return GetStdHandle(Standard);
  }
  return reinterpret_cast<HANDLE>(_get_osfhandle(Fd));
}

HANDLE HandleOf(Stream Which) {
  switch (Which) {
    case Stream::Input:
      return InputHandle;
    case Stream::Output:
      return OutputHandle;
    case Stream::Error:
      break;
  }
  return ErrorHandle;
}

// Marks the main thread as blocked in a call that the Threshold-th
// interrupt cancels; false when that interrupt has already come.
bool EnterBlocking(long Threshold) {
  CancelAt.store(Threshold);
  if (Interrupts.load() >= Threshold) {
    CancelAt.store(0);
    return false;
  }
  return true;
}

void LeaveBlocking() { CancelAt.store(0); }

// Whether a Windows process (not wine's Unix side, which gives parent id 0)
// started this one. That process may have ended since: a launcher such as
// "cmd /c start" opens the console for this program and leaves at once.
bool HasWindowsParent() {
  const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) {
    return false;
  }
  const DWORD Self = GetCurrentProcessId();
  DWORD Parent = 0;
  PROCESSENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32First(Snapshot, &Entry); More != 0;
       More = Process32Next(Snapshot, &Entry)) {
    if (Entry.th32ProcessID == Self) {
      Parent = Entry.th32ParentProcessID;
    }
  }
  CloseHandle(Snapshot);
  return Parent != 0;
}

}  // namespace

void Start(int NewInputFd, int NewOutputFd, int NewErrorFd) {
  InputHandle = HandleOf(NewInputFd, STD_INPUT_HANDLE);
  OutputHandle = HandleOf(NewOutputFd, STD_OUTPUT_HANDLE);
  ErrorHandle = HandleOf(NewErrorFd, STD_ERROR_HANDLE);
  AtLineStart = true;
  Interrupts.store(0);
  CancelAt.store(0);
  OnView.store(false);

  DWORD Mode = 0;
  InputIsConsole = GetConsoleMode(InputHandle, &Mode) != 0;
  if (InputIsConsole) {
    // The console edits the line, echoes it and hands it over on Enter.
    SetConsoleMode(InputHandle,
                   Mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  }

  if (MainThread != nullptr) {
    CloseHandle(MainThread);
  }
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  if (InterruptEvent == nullptr) {
    InterruptEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
  ResetEvent(InterruptEvent);
  if (!HandlerAdded) {
    HandlerAdded = SetConsoleCtrlHandler(windows::OnControl, TRUE) != 0;
  }
}

// The process's handlers are a list that Start added one to: taking it out
// leaves the list, and what Ctrl+C does, as it was.
void GiveBack() {
  if (HandlerAdded) {
    SetConsoleCtrlHandler(windows::OnControl, FALSE);
    HandlerAdded = false;
  }
}

ReadResult Read(unsigned char* Buffer, std::size_t Size) {
  const auto Wanted = static_cast<DWORD>(Size < 0x10000000 ? Size : 0x10000000);
  for (;;) {
    if (!EnterBlocking(1)) {
      return {ReadResult::Interrupted, 0};
    }
    DWORD Got = 0;
    SetLastError(ERROR_SUCCESS);
    const BOOL Done = ReadFile(InputHandle, Buffer, Wanted, &Got, nullptr);
    const DWORD Error = GetLastError();
    LeaveBlocking();

    const windows::ReadStep Step = windows::DecideRead(
        {Done, Got, Error, InputIsConsole, AtLineStart, Interrupts.load() > 0}, Buffer);
    AtLineStart = Step.AtLineStart;
    if (!Step.Again) {
      return Step.Result;
    }
    // The console gives up its read on Ctrl+C before the handler has run;
    // wait for the handler, and read on if nothing came.
    WaitForSingleObject(InterruptEvent, 1000);
  }
}

std::size_t Write(Stream To, const char* Data, std::size_t Length, unsigned GiveUpAt) {
  const HANDLE Handle = HandleOf(To);
  const std::size_t Total = Length;
  // The console takes large writes badly on older systems.
  const std::size_t Most = IsConsole(Handle) ? 8192 : 0x10000000;
  const auto Threshold = static_cast<long>(GiveUpAt);
  while (Length > 0) {
    if (!EnterBlocking(Threshold)) {
      return Total - Length;
    }
    DWORD Written = 0;
    const BOOL Done = WriteFile(Handle, Data, static_cast<DWORD>(Length < Most ? Length : Most),
                                &Written, nullptr);
    LeaveBlocking();
    Data += Written;
    Length -= Written;
    if (Done == 0) {
      return Total - Length;
    }
  }
  return Total;
}

unsigned InterruptCount() { return static_cast<unsigned>(Interrupts.load()); }

bool IsTerminal(Stream Which) { return IsConsole(HandleOf(Which)); }

// Start turns the console's echo on: what is typed is shown with its line
// end, and the line after Ctrl+C is ended as it always was.
Echo EchoOf(Stream /*Which*/) { return {}; }

// The console hands over key events, not lines: whether a whole line is
// among them cannot be told without reading them.
bool InputWaiting() { return false; }

// A process has one console, which every console handle leads to.
bool SameDevice(Stream One, Stream Other) {
  const HANDLE First = HandleOf(One);
  const HANDLE Second = HandleOf(Other);
  return windows::SameDevice(First, IsConsole(First), Second, IsConsole(Second));
}

bool ShowReport(std::string_view Report, unsigned GiveUpAt) {
  char Line[128];
  const std::size_t Length = windows::PutReport(Report, Line, sizeof Line);
  // A person at the console sees a box; a script reads standard error, and
  // so does everyone when no box can be shown (no desktop, or the call
  // fails: 0 on Windows, -1 from wine without a display).
  if (InputIsConsole &&
      MessageBoxA(nullptr, Line, nullptr, MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL) > 0) {
    return true;
  }
  Line[Length] = '\r';
  Line[Length + 1] = '\n';
  return Write(Stream::Error, Line, Length + 2, GiveUpAt) == Length + 2;
}

// WriteFile has already said whether each write was taken; closing the
// handle would tell nothing more.
bool CloseOutput() { return true; }

void EndNormally(std::size_t UnreadInput) {
  // Leave a shared input file just past what was used, as on POSIX.
  if (UnreadInput > 0 && GetFileType(InputHandle) == FILE_TYPE_DISK) {
    LARGE_INTEGER Back{};
    Back.QuadPart = -static_cast<LONGLONG>(UnreadInput);
    SetFilePointerEx(InputHandle, Back, nullptr, FILE_CURRENT);
  }
  DWORD Processes[2];
  if (!windows::KeptOnView(IsConsole(OutputHandle), GetConsoleProcessList(Processes, 2),
                           HasWindowsParent())) {
    return;
  }
  // The console closes with this process; the user closes it, as its
  // title now says.
  char Path[MAX_PATH];
  const DWORD PathLength = GetModuleFileNameA(nullptr, Path, sizeof Path);
  char Title[MAX_PATH + 64];
  windows::KeptTitle({Path, PathLength < sizeof Path ? PathLength : 0}, Title, sizeof Title);
  SetConsoleTitleA(Title);
  OnView.store(true);
  // Keys pressed now are for nobody: each is taken from the console's
  // input as it comes, neither shown nor kept.
  while (InputIsConsole && WaitForSingleObject(InputHandle, INFINITE) == WAIT_OBJECT_0) {
    FlushConsoleInputBuffer(InputHandle);
  }
  for (;;) {
    Sleep(INFINITE);
  }
}

void Leave(int Status) {
  // A process that ends while the handler's thread is still on its way out
  // may be killed instead (under wine): let that thread end first.
  if (HANDLE Handler = HandlerThread.load(); Handler != nullptr) {
    WaitForSingleObject(Handler, 1000);
  }
  ExitProcess(static_cast<UINT>(Status));
}

}  // namespace textdialogue::platform

namespace textdialogue::windows {

bool EndsInput(std::string_view Line, bool AtLineStart) {
  return AtLineStart && Line == "\x1a\r\n";
}

ReadStep DecideRead(const ReadCall& Call, unsigned char* Buffer) {
  using platform::ReadResult;
  if (Call.Done != 0 && Call.Got > 0) {
    if (!Call.FromConsole) {
      return {{ReadResult::Data, Call.Got}, false, Call.AtLineStart};
    }
    const std::string_view Line(reinterpret_cast<const char*>(Buffer), Call.Got);
    if (EndsInput(Line, Call.AtLineStart)) {
      // The console has shown the line with its Enter: the screen is at a
      // line start, as its bytes tell.
      return {{ReadResult::End, Call.Got}, false, true};
    }
    return {{ReadResult::Data, Call.Got}, false, Line.back() == '\n'};
  }
  if (Call.Interrupted) {
    return {{ReadResult::Interrupted, 0}, false, Call.AtLineStart};
  }
  if (Call.Error == ERROR_OPERATION_ABORTED) {
    return {{ReadResult::Interrupted, 0}, true, Call.AtLineStart};
  }
  if (Call.Done != 0 && Call.FromConsole) {
    // An empty read from the console is its own Ctrl+Z line (Windows' own
    // console hands it over so; wine's gives its bytes), shown with its
    // Enter like the other: the line end counts as passed.
    std::memcpy(Buffer, platform::LineEnd.data(), platform::LineEnd.size());
    return {{ReadResult::End, platform::LineEnd.size()}, false, true};
  }
  if (Call.Done != 0 || Call.Error == ERROR_BROKEN_PIPE || Call.Error == ERROR_HANDLE_EOF) {
    return {{ReadResult::End, 0}, false, Call.AtLineStart};
  }
  return {{ReadResult::Failed, 0}, false, Call.AtLineStart};
}

bool SameDevice(HANDLE First, bool FirstIsConsole, HANDLE Second, bool SecondIsConsole) {
  return First == Second || (FirstIsConsole && SecondIsConsole);
}

std::size_t KeptTitle(std::string_view ProgramPath, char* Title, std::size_t Size) {
  std::string_view Name = ProgramPath.substr(ProgramPath.find_last_of("\\/") + 1);
  constexpr std::string_view Extension = ".exe";
  if (Name.size() > Extension.size() && _strnicmp(Name.data() + Name.size() - Extension.size(),
                                                  Extension.data(), Extension.size()) == 0) {
    Name.remove_suffix(Extension.size());
  }
  constexpr std::string_view Said = ": ended, close this window";
  std::size_t Length = 0;
  for (const std::string_view Part : {Name, Said}) {
    const std::size_t Count = Part.size() < Size - 1 - Length ? Part.size() : Size - 1 - Length;
    std::memcpy(Title + Length, Part.data(), Count);
    Length += Count;
  }
  Title[Length] = '\0';
  return Length;
}

std::size_t PutReport(std::string_view Report, char* Line, std::size_t Size) {
  const std::size_t Length = Report.size() < Size - 3 ? Report.size() : Size - 3;
  std::memcpy(Line, Report.data(), Length);  // as on POSIX: no exception runtime
  Line[Length] = '\0';
  return Length;
}

bool KeptOnView(bool OutputIsConsole, DWORD ConsoleProcesses, bool WindowsParent) {
  return OutputIsConsole && ConsoleProcesses == 1 && WindowsParent;
}

BOOL WINAPI OnControl(DWORD Event) {
  using namespace textdialogue::platform;
  if (OnView.load()) {
    ExitProcess(0);  // the dialogue had ended normally
  }
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT) {
    return FALSE;  // closing, logging off, shutting down: the system's way
  }
  HANDLE Self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &Self, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  if (HANDLE Earlier = HandlerThread.exchange(Self); Earlier != nullptr) {
    CloseHandle(Earlier);
  }
  const long Count = Interrupts.fetch_add(1) + 1;
  SetEvent(InterruptEvent);
  // The main thread may be between its check and its call: cancel until it
  // is out of the call.
  for (long Threshold = CancelAt.load(); Threshold != 0 && Count >= Threshold;
       Threshold = CancelAt.load()) {
    CancelSynchronousIo(MainThread);
    Sleep(1);
  }
  return TRUE;
}

}  // namespace textdialogue::windows
