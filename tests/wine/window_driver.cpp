// SPDX-License-Identifier: MIT
// A Windows helper that plays the person at a real console window: it finds
// a program by name, types into its console as key records and reads the
// window's text exactly, and reports on the error box. The Linux tests run
// it under wine and talk to it one line at a time on its standard streams:
//
//   ready         wait until wine's services have started, and take a
//                 place on the desktop (kept while the helper runs)
//                                                      -> ok | late
//   attach NAME   wait for a process NAME.exe and its console -> ok PID
//                 | broken PID (a console without a window or handles)
//                 | ended STATUS (before it had a console) | none
//   hold          stay attached to its console, so that the window and its
//                 text outlive the program             -> ok | error N
//   type HEX      type these bytes: \n Return, \b Backspace, 0x03 Ctrl+C,
//                 0x1a Ctrl+Z, others as their keys    -> ok | error N
//   screen        the window's rows up to the cursor's, trailing blanks
//                 dropped (but those before the cursor), joined by \n
//                                                      -> ok HEX | error N
//   status MS     wait up to MS for the process's end  -> ended N | running
//   title         the console window's title            -> ok HEX | error N
//   queue         how many input events wait in its console -> ok N | error N
//   close         close the console window as its close button does -> ok
//   box           the error box: title, then each part of it on a line
//                 ([icon], [OK], its text)             -> ok HEX | none
//
// A reply's first word says how it went. The helper is attached to the
// program's console only to find it and while holding: a process attached
// there counts as a second user of the console when the program decides
// whether to stay on view. The console's input and screen, once opened, can
// still be typed into and read after FreeConsole, and do not count.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>  // needs windows.h first
// clang-format on

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HANDLE Process = nullptr;
DWORD ProcessId = 0;
HANDLE ConsoleInput = INVALID_HANDLE_VALUE;
HANDLE ConsoleOutput = INVALID_HANDLE_VALUE;
HWND ConsoleWindow = nullptr;
// wine starts its services and a console window in seconds on a busy machine.
constexpr DWORD WaitLimit = 90000;
// Services not up by then make a spoilt start, which the test begins again.
constexpr DWORD ServicesLimit = 60000;

DWORD FindProcess(const char* Name) {
  const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) {
    return 0;
  }
  DWORD Found = 0;
  PROCESSENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32First(Snapshot, &Entry); More != 0;
       More = Process32Next(Snapshot, &Entry)) {
    if (_stricmp(Entry.szExeFile, Name) == 0) {
      Found = Entry.th32ProcessID;
    }
  }
  CloseHandle(Snapshot);
  return Found;
}

// Whether every service that starts with the system runs, and none is on
// its way: a console opened earlier may come without its window.
bool ServicesUp() {
  const SC_HANDLE Manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  if (Manager == nullptr) {
    return false;
  }
  std::vector<BYTE> List(1 << 16);
  DWORD Needed = 0;
  DWORD Count = 0;
  DWORD Resume = 0;
  bool Up = EnumServicesStatusExA(Manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER,
                                  SERVICE_STATE_ALL, List.data(), static_cast<DWORD>(List.size()),
                                  &Needed, &Count, &Resume, nullptr) != 0;
  const auto* Entry = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(List.data());
  for (DWORD I = 0; Up && I < Count; ++I) {
    const DWORD State = Entry[I].ServiceStatusProcess.dwCurrentState;
    const SC_HANDLE Service = OpenServiceA(Manager, Entry[I].lpServiceName, SERVICE_QUERY_CONFIG);
    std::vector<BYTE> Config(8192);
    auto* Start = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(Config.data());
    const bool Automatic =
        Service != nullptr &&
        QueryServiceConfigA(Service, Start, static_cast<DWORD>(Config.size()), &Needed) != 0 &&
        Start->dwStartType <= SERVICE_AUTO_START;
    Up = State != SERVICE_START_PENDING && State != SERVICE_CONTINUE_PENDING &&
         (!Automatic || State == SERVICE_RUNNING);
    if (Service != nullptr) {
      CloseServiceHandle(Service);
    }
  }
  CloseServiceHandle(Manager);
  return Up;
}

std::string Hex(const std::string& Text) {
  std::string Digits;
  char Pair[3];
  for (const char C : Text) {
    std::snprintf(Pair, sizeof Pair, "%02x", static_cast<unsigned char>(C));
    Digits += Pair;
  }
  return Digits;
}

std::string FromHex(const char* Digits) {
  std::string Text;
  for (; std::isxdigit(Digits[0]) != 0 && std::isxdigit(Digits[1]) != 0; Digits += 2) {
    const char Pair[3] = {Digits[0], Digits[1], '\0'};
    Text += static_cast<char>(std::strtol(Pair, nullptr, 16));
  }
  return Text;
}

HANDLE OpenConsole(const char* Name) {
  return CreateFileA(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void PutKey(INPUT_RECORD& Record, char Character, WORD Key, DWORD Modifiers, BOOL Down) {
  Record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& Event = Record.Event.KeyEvent;
  Event.bKeyDown = Down;
  Event.wRepeatCount = 1;
  Event.wVirtualKeyCode = Key;
  Event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(Key, MAPVK_VK_TO_VSC));
  Event.uChar.AsciiChar = Character;
  Event.dwControlKeyState = Modifiers;
}

bool Type(const std::string& Keys) {
  bool Ok = true;
  for (const char C : Keys) {
    char Character = C;
    WORD Key = 0;
    DWORD Modifiers = 0;
    if (C == '\n') {
      Character = '\r';
      Key = VK_RETURN;
    } else if (C == '\b') {
      Key = VK_BACK;
    } else if (C == '\x03' || C == '\x1a') {
      // Ctrl with the letter's key; the console takes 0x03 as Ctrl+C.
      Key = C == '\x03' ? 'C' : 'Z';
      Modifiers = LEFT_CTRL_PRESSED;
    } else {
      const SHORT Scan = VkKeyScanA(C);
      Key = LOBYTE(Scan);
      Modifiers = (HIBYTE(Scan) & 1) != 0 ? SHIFT_PRESSED : 0;
    }
    INPUT_RECORD Records[2];
    PutKey(Records[0], Character, Key, Modifiers, TRUE);
    PutKey(Records[1], Character, Key, Modifiers, FALSE);
    DWORD Written = 0;
    Ok = Ok && WriteConsoleInputA(ConsoleInput, Records, 2, &Written) != 0 && Written == 2;
  }
  return Ok;
}

bool Screen(std::string& Text) {
  CONSOLE_SCREEN_BUFFER_INFO Info{};
  if (GetConsoleScreenBufferInfo(ConsoleOutput, &Info) == 0) {
    return false;
  }
  const SHORT Width = Info.dwSize.X;
  for (SHORT Row = 0; Row <= Info.dwCursorPosition.Y; ++Row) {
    std::string Line(static_cast<std::size_t>(Width), ' ');
    DWORD Got = 0;
    ReadConsoleOutputCharacterA(ConsoleOutput, Line.data(), static_cast<DWORD>(Width),
                                COORD{0, Row}, &Got);
    Line.resize(Got);
    // The cursor's row keeps its blanks up to the cursor: a prompt's last.
    const std::size_t Keep =
        Row == Info.dwCursorPosition.Y ? static_cast<std::size_t>(Info.dwCursorPosition.X) : 0;
    while (Line.size() > Keep && Line.back() == ' ') {
      Line.pop_back();
    }
    Text += Row == 0 ? Line : "\n" + Line;
  }
  return true;
}

std::string Box() {
  const HWND Box = FindWindowA(nullptr, "Error");
  if (Box == nullptr) {
    return "";
  }
  char Text[512] = {};
  GetWindowTextA(Box, Text, sizeof Text);
  std::string Parts = Text;
  for (HWND Part = GetWindow(Box, GW_CHILD); Part != nullptr; Part = GetWindow(Part, GW_HWNDNEXT)) {
    char Class[64] = {};
    GetClassNameA(Part, Class, sizeof Class);
    std::memset(Text, 0, sizeof Text);
    SendMessageA(Part, WM_GETTEXT, sizeof Text, reinterpret_cast<LPARAM>(Text));
    const auto Style = static_cast<DWORD>(GetWindowLongA(Part, GWL_STYLE));
    if (_stricmp(Class, "Static") == 0 && (Style & SS_TYPEMASK) == SS_ICON) {
      // Which icon cannot be told: its handle means nothing in this process,
      // and under wine its pixels cannot be read back from another's window
      // or from the screen.
      Parts += SendMessageA(Part, STM_GETICON, 0, 0) != 0 ? "\n[icon]" : "\n[no icon]";
    } else if (_stricmp(Class, "Button") == 0) {
      Parts += "\n[" + std::string(Text) + "]";
    } else {
      Parts += "\n" + std::string(Text);
    }
  }
  return Parts;
}

}  // namespace

int main() {
  // Ctrl+C typed into the console reaches every process attached to it.
  SetConsoleCtrlHandler(nullptr, TRUE);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  char Line[8192];
  while (std::fgets(Line, sizeof Line, stdin) != nullptr) {
    Line[std::strcspn(Line, "\r\n")] = '\0';
    const std::string Request = Line;
    const std::string Argument = Request.substr(Request.find(' ') + 1);
    if (Request == "ready") {
      const DWORD Start = GetTickCount();
      bool Up = ServicesUp();
      for (; !Up && GetTickCount() - Start < ServicesLimit; Up = ServicesUp()) {
        Sleep(50);
      }
      GetDesktopWindow();
      std::printf("%s\n", Up ? "ok" : "late");
    } else if (Request.starts_with("attach ")) {
      // The process shows in the list before its console is there. Under
      // load wine may also start it on a console with no window, whose
      // handles are no console's: it then ends at its first write.
      const char* Reply = "none";
      DWORD Said = 0;
      const DWORD Start = GetTickCount();
      while (std::strcmp(Reply, "none") == 0 && GetTickCount() - Start < WaitLimit) {
        ProcessId = FindProcess(Argument.c_str());
        if (ProcessId == 0) {
          Sleep(50);
          continue;
        }
        if (Process == nullptr) {
          Process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessId);
        }
        FreeConsole();
        if (AttachConsole(ProcessId) != 0) {
          ConsoleInput = OpenConsole("CONIN$");
          ConsoleOutput = OpenConsole("CONOUT$");
          ConsoleWindow = GetConsoleWindow();
          FreeConsole();
          CONSOLE_SCREEN_BUFFER_INFO Info{};
          const bool Whole = ConsoleWindow != nullptr && ConsoleInput != INVALID_HANDLE_VALUE &&
                             GetConsoleScreenBufferInfo(ConsoleOutput, &Info) != 0;
          Reply = Whole ? "ok" : "broken";
          Said = ProcessId;
        } else if (Process != nullptr && WaitForSingleObject(Process, 0) == WAIT_OBJECT_0) {
          Reply = "ended";
          GetExitCodeProcess(Process, &Said);
        } else {
          Sleep(50);
        }
      }
      std::printf("%s %lu\n", Reply, Said);
    } else if (Request == "hold") {
      const bool Held = AttachConsole(ProcessId) != 0;
      std::printf("%s %lu\n", Held ? "ok" : "error", GetLastError());
    } else if (Request.starts_with("type ")) {
      const bool Typed = Type(FromHex(Argument.c_str()));
      std::printf("%s %lu\n", Typed ? "ok" : "error", GetLastError());
    } else if (Request == "screen") {
      std::string Text;
      if (Screen(Text)) {
        std::printf("ok %s\n", Hex(Text).c_str());
      } else {
        std::printf("error %lu\n", GetLastError());
      }
    } else if (Request.starts_with("status ")) {
      const DWORD Waited =
          WaitForSingleObject(Process, std::strtoul(Argument.c_str(), nullptr, 10));
      DWORD Code = 0;
      GetExitCodeProcess(Process, &Code);
      std::printf("%s %lu\n", Waited == WAIT_OBJECT_0 ? "ended" : "running", Code);
    } else if (Request == "title") {
      char Title[512] = {};
      SetLastError(ERROR_SUCCESS);
      const int Length = GetWindowTextA(ConsoleWindow, Title, sizeof Title);
      if (Length > 0 || GetLastError() == ERROR_SUCCESS) {
        std::printf("ok %s\n", Hex(std::string(Title, static_cast<std::size_t>(Length))).c_str());
      } else {
        std::printf("error %lu\n", GetLastError());
      }
    } else if (Request == "queue") {
      DWORD Events = 0;
      if (GetNumberOfConsoleInputEvents(ConsoleInput, &Events) != 0) {
        std::printf("ok %lu\n", Events);
      } else {
        std::printf("error %lu\n", GetLastError());
      }
    } else if (Request == "close") {
      const bool Posted = PostMessageA(ConsoleWindow, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
      std::printf("%s %lu\n", Posted ? "ok" : "error", GetLastError());
    } else if (Request == "box") {
      const std::string Parts = Box();
      std::printf("%s %s\n", Parts.empty() ? "none" : "ok", Hex(Parts).c_str());
    } else {
      std::printf("error unknown request\n");
    }
  }
  return 0;
}
