// SPDX-License-Identifier: MIT
// The Windows console's decisions and its control handler, given what wine
// cannot make: a console that Explorer opened, a Ctrl+Z line, Ctrl+Break;
// and the report as the box takes it. (In a real console window:
// window_test.)
#include "windows.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "console.hpp"

namespace {

// Tests the Windows console code on two levels. The first half feeds tables of made-up cases to
// functions that only decide something, and compares what they return or leave in a buffer. The
// second half runs a real dialogue on its own thread over two pipes, while the test thread plays
// user and system: it reads the prompt, calls OnControl or writes an answer, and then waits for
// the status. Reading the prompt first matters, since it shows that the dialogue is open and has
// got as far as its output before the event comes. Waits for that status have a time limit, so a
// dialogue that hangs becomes a failed test.
struct LineCase {
  std::string Line;
  bool AtLineStart;
  bool Ends;

  // GoogleTest finds this friend by argument lookup and uses it in failure messages. PrintToString
  // escapes the control bytes, so a 0x1A in the line stays readable.
  friend void PrintTo(const LineCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Line) << (Case.AtLineStart ? " at a line start" : "");
  }
};

class EndsInputTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(EndsInputTest, OnlyCtrlZAloneOnALineEndsInput) {
  EXPECT_EQ(textdialogue::windows::EndsInput(GetParam().Line, GetParam().AtLineStart),
            GetParam().Ends);
}

// The literal with 12 after the Ctrl+Z is split in two because a hex escape takes in every hex
// digit that follows: "\x1a12" would be one escape too large for a char, not 0x1A, '1', '2'. Apart
// from the first, the rows each break one condition: not at a line start, something before or
// after the Ctrl+Z, or no Ctrl+Z at all.
INSTANTIATE_TEST_SUITE_P(
    Lines, EndsInputTest,
    ::testing::Values(LineCase{"\x1a\r\n", true, true},
                      // the rest of a line longer than one read
                      LineCase{"\x1a\r\n", false, false}, LineCase{"12\x1a\r\n", true, false},
                      LineCase{"\x1a"
                               "12\r\n",
                               true, false},
                      LineCase{" \x1a\r\n", true, false}, LineCase{"\x1a\x1a\r\n", true, false},
                      LineCase{"\r\n", true, false}, LineCase{"12\r\n", true, false}));

using textdialogue::platform::ReadResult;

struct ReadCase {
  const char* Situation;
  // Filled by position in the rows: whether ReadFile succeeded, its byte count, the error code,
  // console or not, whether the read began at a line start, and whether the control handler had
  // run.
  textdialogue::windows::ReadCall Call;
  std::string Bytes;   // what the call read
  int Kind;            // ReadResult's
  std::string Handed;  // the bytes handed to the core
  // True in one row alone: a read aborted while the handler's flag is still false. With the flag
  // set, the same error gives Interrupted without Again.
  bool Again;
  // The state after the read. From the console, "12" leaves it false and "12\r\n" makes it true;
  // from a file, "12" leaves it true, so only console bytes move it.
  bool AtLineStart;

  friend void PrintTo(const ReadCase& Case, std::ostream* To) { *To << Case.Situation; }
};

class DecideReadTest : public ::testing::TestWithParam<ReadCase> {};

// What each answer of ReadFile becomes, console or not: an empty console
// read is the console's own Ctrl+Z line, which ends input after the line
// end it showed.
TEST_P(DecideReadTest, EachAnswerOfReadFileBecomesOneResult) {
  const ReadCase& Case = GetParam();
  // Needs room beyond the bytes read, because DecideRead may write to it: an empty console read
  // comes back as "\r\n" with a Count of 2. The copy below has no bounds check, so a new row must
  // keep Bytes within 16.
  unsigned char Buffer[16] = {};
  std::memcpy(Buffer, Case.Bytes.data(), Case.Bytes.size());
  const textdialogue::windows::ReadStep Step = textdialogue::windows::DecideRead(Case.Call, Buffer);
  EXPECT_EQ(Step.Result.Kind, Case.Kind);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer), Step.Result.Count), Case.Handed);
  EXPECT_EQ(Step.Again, Case.Again);
  EXPECT_EQ(Step.AtLineStart, Case.AtLineStart);
}

constexpr DWORD NoError = ERROR_SUCCESS;

// The last row differs from "the Ctrl+Z line as an empty read" only in its final flag, yet expects
// Interrupted instead of End. The handler's flag must therefore outrank the rule for empty reads,
// or Ctrl+C would pass for the end of input.
INSTANTIATE_TEST_SUITE_P(
    Answers, DecideReadTest,
    ::testing::Values(ReadCase{"a line at the console",
                               {TRUE, 4, NoError, true, true, false},
                               "12\r\n",
                               ReadResult::Data,
                               "12\r\n",
                               false,
                               true},
                      ReadCase{"a line's first part",
                               {TRUE, 2, NoError, true, true, false},
                               "12",
                               ReadResult::Data,
                               "12",
                               false,
                               false},
                      ReadCase{"the Ctrl+Z line as bytes",
                               {TRUE, 3, NoError, true, true, false},
                               "\x1a\r\n",
                               ReadResult::End,
                               "\x1a\r\n",
                               false,
                               true},
                      ReadCase{"Ctrl+Z within a line",
                               {TRUE, 3, NoError, true, false, false},
                               "\x1a\r\n",
                               ReadResult::Data,
                               "\x1a\r\n",
                               false,
                               true},
                      ReadCase{"the Ctrl+Z line as an empty read",
                               {TRUE, 0, NoError, true, true, false},
                               "",
                               ReadResult::End,
                               "\r\n",
                               false,
                               true},
                      ReadCase{"an empty read from a pipe",
                               {TRUE, 0, NoError, false, true, false},
                               "",
                               ReadResult::End,
                               "",
                               false,
                               true},
                      ReadCase{"bytes from a file",
                               {TRUE, 2, NoError, false, true, false},
                               "12",
                               ReadResult::Data,
                               "12",
                               false,
                               true},
                      ReadCase{"a pipe closed",
                               {FALSE, 0, ERROR_BROKEN_PIPE, false, true, false},
                               "",
                               ReadResult::End,
                               "",
                               false,
                               true},
                      ReadCase{"the end of a file",
                               {FALSE, 0, ERROR_HANDLE_EOF, false, true, false},
                               "",
                               ReadResult::End,
                               "",
                               false,
                               true},
                      ReadCase{"a failed read",
                               {FALSE, 0, ERROR_ACCESS_DENIED, false, true, false},
                               "",
                               ReadResult::Failed,
                               "",
                               false,
                               true},
                      ReadCase{"cancelled by the handler",
                               {FALSE, 0, ERROR_OPERATION_ABORTED, true, true, true},
                               "",
                               ReadResult::Interrupted,
                               "",
                               false,
                               true},
                      ReadCase{"given up before the handler ran",
                               {FALSE, 0, ERROR_OPERATION_ABORTED, true, false, false},
                               "",
                               ReadResult::Interrupted,
                               "",
                               true,
                               false},
                      ReadCase{"an empty read after Ctrl+C",
                               {TRUE, 0, NoError, true, true, true},
                               "",
                               ReadResult::Interrupted,
                               "",
                               false,
                               true}));

struct DeviceCase {
  const char* Situation;
  // Handles are plain numbers here, cast to HANDLE only for the call. Nothing opens them, so the
  // answer has to come from the values and the two flags alone.
  std::uintptr_t First;
  bool FirstIsConsole;
  std::uintptr_t Second;
  bool SecondIsConsole;
  bool Same;

  friend void PrintTo(const DeviceCase& Case, std::ostream* To) { *To << Case.Situation; }
};

class SameDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SameDeviceTest, EveryConsoleHandleIsTheOneConsole) {
  const DeviceCase& Case = GetParam();
  EXPECT_EQ(textdialogue::windows::SameDevice(
                reinterpret_cast<HANDLE>(Case.First), Case.FirstIsConsole,
                reinterpret_cast<HANDLE>(Case.Second), Case.SecondIsConsole),
            Case.Same);
}

// Handles 8 and 12 differ but count as the same device when both are consoles, while pipes 20 and
// 24 do not. The mixed pair is tried in both orders, as one flag alone must not decide.
INSTANTIATE_TEST_SUITE_P(
    Handles, SameDeviceTest,
    ::testing::Values(DeviceCase{"one console handle", 8, true, 8, true, true},
                      DeviceCase{"two console handles", 8, true, 12, true, true},
                      DeviceCase{"one pipe", 20, false, 20, false, true},
                      DeviceCase{"two pipes", 20, false, 24, false, false},
                      DeviceCase{"console and pipe", 8, true, 24, false, false},
                      DeviceCase{"pipe and console", 24, false, 8, true, false}));

struct TitleCase {
  std::string Path;
  // The room includes the terminating NUL: with 14, "vacation: end" is 13 characters plus the NUL,
  // and with 1 only the NUL fits.
  std::size_t Size;
  std::string Title;

  friend void PrintTo(const TitleCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Path) << " in " << Case.Size;
  }
};

class KeptTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(KeptTitleTest, NamesTheProgramAndHowToLeave) {
  const TitleCase& Case = GetParam();
  // One character more than KeptTitle is told about, as a guard: a write past Size would change
  // the last '#'.
  std::string Title(Case.Size + 1, '#');
  const std::size_t Length = textdialogue::windows::KeptTitle(Case.Path, Title.data(), Case.Size);
  EXPECT_EQ(Length, Case.Title.size());
  // Going through c_str() stops at the first NUL, so a missing terminator would show up as
  // trailing '#' characters.
  EXPECT_EQ(std::string(Title.c_str()), Case.Title);
  EXPECT_EQ(Title[Case.Size], '#');  // nothing past the room given
}

// The name starts after the last slash of either kind, so the dot in the folder a.b does not
// count. One ".exe" is dropped whatever its case: "eithermax.exe.exe" keeps its first, and a bare
// ".exe" is kept whole rather than leaving an empty name.
INSTANTIATE_TEST_SUITE_P(
    Paths, KeptTitleTest,
    ::testing::Values(
        TitleCase{"C:\\Games\\vacation.exe", 64, "vacation: ended, close this window"},
        TitleCase{"Z:\\tmp\\a.b\\SPORTPICK.EXE", 64, "SPORTPICK: ended, close this window"},
        TitleCase{"strictmax", 64, "strictmax: ended, close this window"},
        TitleCase{"D:/x/eithermax.exe.exe", 64, "eithermax.exe: ended, close this window"},
        TitleCase{".exe", 64, ".exe: ended, close this window"},
        TitleCase{"C:\\vacation.exe", 14, "vacation: end"}, TitleCase{"", 1, ""}));

// The box shows the text up to the NUL: nothing the buffer held before may
// follow the report, however long the report.
TEST(PutReportTest, EndsTheReportWithANulLeavingRoomForALineEnd) {
  // With a 128-byte buffer the limit is 125, leaving two bytes for the line end and one for the
  // NUL. So 31 fits easily, 125 fits exactly and 200 is cut to 125.
  for (const std::size_t Size : {std::size_t{31}, std::size_t{125}, std::size_t{200}}) {
    const std::string Report(Size, 'r');
    char Line[128];
    std::memset(Line, '#', sizeof Line);
    const std::size_t Length = textdialogue::windows::PutReport(Report, Line, sizeof Line);
    EXPECT_EQ(Length, std::min<std::size_t>(Size, sizeof Line - 3)) << Size;
    EXPECT_EQ(std::string(Line), Report.substr(0, Length)) << Size;
  }
}

struct ViewCase {
  const char* Situation;
  bool OutputIsConsole;
  // 1 means this program is alone on its console, 2 that a shell shares it. 0 is how
  // GetConsoleProcessList reports failure, and must not pass for "alone".
  DWORD ConsoleProcesses;
  bool WindowsParent;
  bool Kept;

  friend void PrintTo(const ViewCase& Case, std::ostream* To) { *To << Case.Situation; }
};

class KeptOnViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(KeptOnViewTest, OnlyAConsoleOpenedForThisProgramStays) {
  const ViewCase& Case = GetParam();
  EXPECT_EQ(textdialogue::windows::KeptOnView(Case.OutputIsConsole, Case.ConsoleProcesses,
                                              Case.WindowsParent),
            Case.Kept);
}

// Each row after the first changes just one input of the Explorer case, and each change is enough
// to turn the answer to false.
INSTANTIATE_TEST_SUITE_P(
    Situations, KeptOnViewTest,
    ::testing::Values(ViewCase{"started from Explorer", true, 1, true, true},
                      ViewCase{"started from a shell in its console", true, 2, true, false},
                      ViewCase{"output redirected", false, 1, true, false},
                      ViewCase{"wine in a Unix terminal", true, 1, false, false},
                      ViewCase{"no console to ask", true, 0, true, false}));

// An upper limit, not a delay: the waits return as soon as the thread is done, so only a failing
// test spends it.
constexpr auto Generous = std::chrono::seconds(10);

// A dialogue on its own thread over pipes, as a program's main thread runs
// it; the test plays the system and calls the control handler.
class DialogueThread : public ::testing::Test {
 protected:
  // Thrown by the end handler so that the end of a dialogue unwinds to Start instead of ending the
  // whole test process.
  struct Ended {
    int Status;
  };

  void SetUp() override {
    ASSERT_NE(CreatePipe(&InputRead, &InputWrite, nullptr, 0), 0);
    // The small buffer is deliberate: LetsABlockedWriteFinishFirst needs a write of 60000 bytes to
    // block partway.
    ASSERT_NE(CreatePipe(&OutputRead, &OutputWrite, nullptr, 4096), 0);
  }

  void TearDown() override {
    // A dialogue still blocked (a handler that did not end it) sees its
    // pipes break and ends; one that does not is a failure, not a hang.
    CloseHandle(InputWrite);
    CloseHandle(OutputRead);
    // Without a started thread, Finished has no shared state and must not be waited on.
    if (!Dialogue.joinable()) {
      return;
    }
    if (Finished.wait_for(Generous) == std::future_status::ready) {
      Dialogue.join();
    } else {
      ADD_FAILURE() << "the dialogue's thread did not end";
      // Destroying a std::thread that is still joinable calls std::terminate, which would take the
      // remaining tests down too.
      Dialogue.detach();
    }
  }

  // Runs Body on the dialogue's thread; the future holds the status it ended
  // with, or -1 when it returned.
  template <typename Body>
  std::future<int> Start(Body Steps) {
    std::packaged_task<int()> Task([this, Steps] {
      // The descriptor takes over the handle, so _close below also closes the pipe end. That is
      // why TearDown closes only the test's own two ends.
      const int In = _open_osfhandle(reinterpret_cast<std::intptr_t>(InputRead), _O_RDONLY);
      const int Out = _open_osfhandle(reinterpret_cast<std::intptr_t>(OutputWrite), _O_WRONLY);
      textdialogue::SetEndHandler([](int Status) { throw Ended{Status}; });
      int Status = -1;
      try {
        textdialogue::Open(In, Out, Out);
        Steps();
      } catch (const Ended& End) {
        Status = End.Status;
      }
      _close(In);
      _close(Out);  // the test's reads see the end of output
      return Status;
    });
    // Both futures are taken before the thread starts, and this one before Task is moved away. A
    // promise gives out its future only once, so a test may call Start only once.
    std::future<int> Status = Task.get_future();
    Finished = ThreadDone.get_future();
    Dialogue = std::thread([this, Run = std::move(Task)]() mutable {
      Run();
      // A second signal, since the status future belongs to the test and may already be used up
      // when TearDown needs to know whether join would block.
      ThreadDone.set_value();
    });
    return Status;
  }

  // Reads output until it holds Count bytes or ends.
  std::string ReadOutput(std::size_t Count) {
    std::string Text;
    char Buffer[4096];
    DWORD Got = 0;
    // ReadFile waits for output and fails once the write end is closed and the pipe empty. A read
    // takes up to 4096 bytes, so the text can be longer than Count; a Count of SIZE_MAX reads to
    // the end.
    while (Text.size() < Count && ReadFile(OutputRead, Buffer, sizeof Buffer, &Got, nullptr) != 0) {
      Text.append(Buffer, Got);
    }
    return Text;
  }

  HANDLE InputRead = nullptr;
  HANDLE InputWrite = nullptr;
  HANDLE OutputRead = nullptr;
  HANDLE OutputWrite = nullptr;
  std::thread Dialogue;
  std::promise<void> ThreadDone;
  std::future<void> Finished;  // ready once the dialogue's thread is done
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in and make ambiguous.
class ControlTest : public DialogueThread, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ControlTest, EndsABlockedReadWith255AfterThePrompt) {
  auto Status = Start([] {
    textdialogue::WriteText("Number?");
    textdialogue::ReadInteger();
    textdialogue::CheckIo();
  });
  EXPECT_EQ(ReadOutput(7), "Number?");  // flushed before the read blocks
  // Called from the test's thread while the dialogue is blocked in another, much as Windows runs
  // control handlers on a thread of their own.
  EXPECT_EQ(textdialogue::windows::OnControl(GetParam()), TRUE);
  ASSERT_EQ(Status.wait_for(Generous), std::future_status::ready) << "the read went on";
  EXPECT_EQ(Status.get(), 255);
  EXPECT_EQ(ReadOutput(SIZE_MAX), "");  // nothing more, nothing twice
}

TEST_P(ControlTest, LetsABlockedWriteFinishFirst) {
  const std::string Text(60000, 'w');  // one write, far more than the pipe takes
  auto Status = Start([&Text] {
    textdialogue::WriteText(Text);
    textdialogue::ReadInteger();
  });
  // The pipe takes 4 KiB: the write is held until the test reads.
  std::string Shown = ReadOutput(1);
  // At most 4096 of the 60000 bytes have been read, so the write is still blocked. This thread is
  // also the pipe's only reader: if OnControl waited for the write to finish, neither would ever
  // go on.
  EXPECT_EQ(textdialogue::windows::OnControl(GetParam()), TRUE);
  Shown += ReadOutput(Text.size() - Shown.size());
  ASSERT_EQ(Status.wait_for(Generous), std::future_status::ready) << "the dialogue went on";
  // Reading on past the expected length catches text that was written twice.
  Shown += ReadOutput(SIZE_MAX);
  EXPECT_EQ(Status.get(), 255);
  EXPECT_EQ(Shown.size(), Text.size());
  // EXPECT_TRUE instead of EXPECT_EQ keeps 60000 characters out of a failure message.
  EXPECT_TRUE(Shown == Text);  // whole, once, in order
}

TEST_F(DialogueThread, OtherEventsAreLeftToTheSystem) {
  auto Status = Start([] {
    textdialogue::WriteText("Number?");
    textdialogue::ReadInteger();
    textdialogue::CheckIo();
  });
  EXPECT_EQ(ReadOutput(7), "Number?");
  // FALSE tells Windows to pass the event on to the next handler. The answer written afterwards
  // shows that the dialogue was not ended by either call.
  EXPECT_EQ(textdialogue::windows::OnControl(CTRL_CLOSE_EVENT), FALSE);
  EXPECT_EQ(textdialogue::windows::OnControl(CTRL_LOGOFF_EVENT), FALSE);
  const char Answer[] = "5\r\n";
  DWORD Written = 0;
  WriteFile(InputWrite, Answer, 3, &Written, nullptr);
  ASSERT_EQ(Status.wait_for(Generous), std::future_status::ready);
  EXPECT_EQ(Status.get(), -1);  // the dialogue went on to its end
}

// Close, and an end handed to the program's own end handler, take the
// control handler out of the process's list again, where the console put it.
struct EndCase {
  std::string Answer;
  int Status;  // -1: Close returned

  friend void PrintTo(const EndCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Answer);
  }
};

class GivenBackTest : public DialogueThread, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GivenBackTest, TakesTheControlHandlerOutAtTheEnd) {
  // Written on the dialogue's thread and read here only after the status future is ready, which
  // orders the two accesses.
  bool Listed = false;
  auto Status = Start([&Listed] {
    // Only a handler in the list can be taken out: put it back at once.
    Listed = SetConsoleCtrlHandler(textdialogue::windows::OnControl, FALSE) != 0;
    SetConsoleCtrlHandler(textdialogue::windows::OnControl, TRUE);
    textdialogue::ReadInteger();
    textdialogue::SkipRestOfLine();
    textdialogue::CheckIo();
    textdialogue::Close();
  });
  DWORD Written = 0;
  WriteFile(InputWrite, GetParam().Answer.data(), static_cast<DWORD>(GetParam().Answer.size()),
            &Written, nullptr);
  ASSERT_EQ(Status.wait_for(Generous), std::future_status::ready);
  EXPECT_EQ(Status.get(), GetParam().Status);
  EXPECT_TRUE(Listed) << "the console added no control handler";
  // Checked only after the status has come, since the handler is rightly listed until then.
  // Removing a handler that is not in the list fails, so FALSE is the good result; were it still
  // there, this call would also take it out before the next test.
  EXPECT_EQ(SetConsoleCtrlHandler(textdialogue::windows::OnControl, FALSE), FALSE)
      << "the control handler is still in the list";
}

// "5" lets the dialogue run through to Close, which returns and gives -1. "x" is not a number, so
// the end handler gets 106 and Close is never reached; the list must be clear on both ways out.
INSTANTIATE_TEST_SUITE_P(Ends, GivenBackTest,
                         ::testing::Values(EndCase{"5\r\n", -1}, EndCase{"x\r\n", 106}),
                         [](const auto& Info) {
                           return Info.param.Status < 0 ? "Close" : "Error";
                         });

INSTANTIATE_TEST_SUITE_P(Events, ControlTest, ::testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT),
                         [](const auto& Info) {
                           return Info.param == CTRL_C_EVENT ? "CtrlC" : "CtrlBreak";
                         });

}  // namespace
