// SPDX-License-Identifier: MIT
// The Windows programs on a virtual display: an X server of the test's own,
// wine's console window on it, and a helper inside wine (window_driver.cpp)
// that types into that console and reads what the window shows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace display {

using namespace std::chrono_literals;

// An X server on a display number it picks itself, and wine in the prefix
// kept for runs with a display; wine is ended before and after.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The X window with exactly this name, if there is one now. A failure of
  // xdotool other than finding nothing throws: it must not pass for "none".
  [[nodiscard]] std::string FindWindow(const std::string& Title) const;
  // Presses Return in that window, as a person at the keyboard.
  void PressReturn(const std::string& Window) const;

  // Ends wine in the prefix for runs with a display and waits until it has
  // gone (with it every program a test left running).
  static void StopWine();
  // Ends wine and the X server, and starts a new server.
  void Renew();

  std::string Name;  // as DISPLAY takes it

 private:
  void Begin();
  void End();

  pid_t Server = -1;
  int Notice = -1;
};

// A child process with the environment of the display's wine prefix.
struct Child {
  pid_t Id = -1;
  int ToChild = -1;    // its standard input, when asked for
  int FromChild = -1;  // its standard output, when asked for
};
Child StartUnderWine(const VirtualDisplay& On, const std::vector<std::string>& Command,
                     const std::string& Folder = "", bool Talk = false);

// The helper inside wine (window_driver.cpp), one request and one reply at
// a time; a helper that stops answering throws, one that has ended throws
// DriverEnded.
struct DriverEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Driver {
 public:
  explicit Driver(const VirtualDisplay& On);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The reply's first word, and after it the rest (hex text decoded).
  struct Reply {
    std::string Word;
    std::string Rest;
  };
  Reply Ask(const std::string& Request, std::chrono::milliseconds Limit = 30s);
  // Waits until wine's services run; false when they came too late.
  bool Ready();
  // The error box as shown now: its title, then its parts one a line
  // ("[icon]", "[OK]" for the button, its text); empty if none.
  std::string Box();

 private:
  Child Helper;
  std::string Pending;  // what came after the last full reply
};

// A helper on On once wine's services run. A start that wine spoilt (the
// helper ended before its first word, or the services late) is begun again
// on a new display; the third that fails throws.
std::unique_ptr<Driver> ReadyDriver(VirtualDisplay& On);

// Box (as Driver::Box gives it) shows one report of error Number, whole and
// nothing after it, with an icon.
bool IsBoxOf(const std::string& Box, int Number);

// Text as the window shows it: blanks at the end of each line but the last
// (where the cursor is) dropped.
std::string AsShown(const std::string& Text);

// A program in a console window of its own. The window's text is its rows
// up to the cursor's, trailing blanks dropped but those before the cursor,
// joined by "\n": a dialogue that ended its last line shows a final "\n".
class ConsoleWindow {
 public:
  // How the program gets its window: wineconsole starts it (its parent stays
  // until it ends), or a launcher that ends at once ("start").
  enum class Opener { Wineconsole, EndedLauncher };
  // Program: its path, or a name that wine finds (cmd); Folder: where it
  // starts, if not here.
  ConsoleWindow(VirtualDisplay& On, const std::string& Program, Opener How = Opener::Wineconsole,
                const std::string& Folder = "");
  ~ConsoleWindow();
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // Finds the process of that name (its console is this window) for the
  // requests below; false if none came. A start that wine spoilt (a console
  // without a window, and the program's end at its first write) is begun
  // again on a new display.
  bool Attach(const std::string& ProcessName);
  // Stays attached to the console, so that the window and its text are kept
  // after the program ends (where it would close).
  void Hold();
  void Type(const std::string& Keys);
  // Types Keys, then Return.
  void Enter(const std::string& Keys);
  [[nodiscard]] std::string Text();
  [[nodiscard]] std::string Title();
  // Waits until the window's title is exactly Expected; false after the
  // limit.
  bool WaitForTitle(const std::string& Expected, std::chrono::milliseconds Limit = 20s);
  // Waits until the console's input holds no key typed; false after the
  // limit.
  bool WaitUntilInputTaken(std::chrono::milliseconds Limit = 20s);
  // Waits until the window shows exactly Expected; false after the limit or
  // as soon as an error box shows.
  bool WaitForText(const std::string& Expected, std::chrono::milliseconds Limit = 20s);
  bool WaitForTextEnding(const std::string& End, std::chrono::milliseconds Limit = 20s);
  bool WaitUntil(const std::function<bool(const std::string&)>& Shows,
                 std::chrono::milliseconds Limit = 20s);
  // The program's exit status once it ends within Limit; -1 while it runs.
  int Status(std::chrono::milliseconds Limit);
  // Closes the window as its close button does.
  void Close();
  // The error box, once shown; empty if the program ended first, the window
  // came to end with UnlessEnding (when given), or none came within the limit.
  std::string WaitForBox(const std::string& UnlessEnding = "",
                         std::chrono::milliseconds Limit = 30s);
  // Presses Return in the box, and waits until it has gone.
  void AnswerBox();
  // The last text read.
  [[nodiscard]] const std::string& Shown() const { return Last; }

 private:
  void Open();
  void Stop();

  VirtualDisplay& Display;
  std::string Started;  // the program, as the opener takes it
  Opener Way;
  std::string Where;
  std::unique_ptr<Driver> Helper;
  Child Window;
  std::string Last;
};

}  // namespace display
