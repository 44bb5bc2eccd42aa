// SPDX-License-Identifier: MIT
// The console's reading, writing and ending, driven in-process over memory
// files.
#include "console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

#include "texts.hpp"

namespace {

using textdialogue::Integer16;

int MemoryFile(std::string_view Bytes) {
  const int Fd = memfd_create("console-test", 0);
  EXPECT_EQ(write(Fd, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
  lseek(Fd, 0, SEEK_SET);
  return Fd;
}

std::string Contents(int Fd) {
  std::string Text(static_cast<std::size_t>(lseek(Fd, 0, SEEK_END)), '\0');
  const ssize_t Count = pread(Fd, Text.data(), Text.size(), 0);
  Text.resize(static_cast<std::size_t>(Count));
  return Text;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void Open(std::string_view Input) {
    TearDown();
    InputFd = MemoryFile(Input);
    OutputFd = MemoryFile("");
    textdialogue::Open(InputFd, dup(OutputFd), STDERR_FILENO);
  }

  // Everything written, after the console is closed.
  std::string Written() {
    EXPECT_EQ(textdialogue::Close(), 0);
    return Contents(OutputFd);
  }

  // What has reached the output file so far, for instance by a death test.
  [[nodiscard]] std::string WrittenSoFar() const { return Contents(OutputFd); }

  void TearDown() override {
    if (InputFd >= 0) {
      close(InputFd);
      close(OutputFd);
      InputFd = OutputFd = -1;
    }
  }

  int InputFd = -1;
  int OutputFd = -1;
};

struct ReadCase {
  std::string Input;
  Integer16 Value;
  int Status;

  friend void PrintTo(const ReadCase& Case, std::ostream* To) {
    *To << ::testing::PrintToString(Case.Input);
  }
};

class ReadIntegerTest : public ConsoleTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadIntegerTest, ReadsOneToken) {
  Open(GetParam().Input);
  EXPECT_EQ(textdialogue::ReadInteger(), GetParam().Value);
  EXPECT_EQ(textdialogue::IoStatus(), GetParam().Status);
}

const std::string Zeros32(32, '0');

INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadIntegerTest,
    ::testing::Values(
        // decimal and signs
        ReadCase{"0\n", 0, 0}, ReadCase{"42\n", 42, 0}, ReadCase{"-42\n", -42, 0},
        ReadCase{"+42\n", 42, 0}, ReadCase{"007\n", 7, 0},
        // hexadecimal, either case, with a sign
        ReadCase{"$ff\n", 255, 0}, ReadCase{"$FF\n", 255, 0}, ReadCase{"$7fFF\n", 32767, 0},
        ReadCase{"$8000\n", -32768, 0}, ReadCase{"-$10\n", -16, 0}, ReadCase{"+$1a\n", 26, 0},
        // the low 16 bits of what was typed
        ReadCase{"65535\n", -1, 0}, ReadCase{"65536\n", 0, 0}, ReadCase{"32768\n", -32768, 0},
        ReadCase{"-32769\n", 32767, 0}, ReadCase{"70000\n", 4464, 0},
        // decimal magnitudes below 2^31, hexadecimal ones within 32 bits
        ReadCase{"2147483647\n", -1, 0}, ReadCase{"-2147483647\n", 1, 0},
        ReadCase{"2147483648\n", 0, 106}, ReadCase{"-2147483648\n", 0, 106},
        ReadCase{"99999999999999999999\n", 0, 106}, ReadCase{"$FFFFFFFF\n", -1, 0},
        ReadCase{"-$FFFFFFFF\n", 1, 0}, ReadCase{"$0FFFFFFFF\n", -1, 0},
        ReadCase{"$100000000\n", 0, 106},
        // only the first 32 characters of a token count
        ReadCase{std::string(31, '0') + "7\n", 7, 0}, ReadCase{Zeros32 + "7\n", 0, 0},
        ReadCase{Zeros32 + "x!\n", 0, 0}, ReadCase{"1" + Zeros32 + "\n", 0, 106},
        ReadCase{"x" + Zeros32 + "\n", 0, 106},
        // blanks are every byte up to 32, across lines
        ReadCase{" \t\r\n\n\x01\x1f 5\n", 5, 0}, ReadCase{std::string("\0\0 9", 4), 9, 0},
        ReadCase{"12", 12, 0},
        // tokens that are not numbers
        ReadCase{"+\n", 0, 106}, ReadCase{"-\n", 0, 106}, ReadCase{"$\n", 0, 106},
        ReadCase{"+$\n", 0, 106}, ReadCase{"$-1\n", 0, 106}, ReadCase{"--1\n", 0, 106},
        ReadCase{"12a\n", 0, 106}, ReadCase{"a12\n", 0, 106}, ReadCase{"1-\n", 0, 106},
        ReadCase{"0x10\n", 0, 106}, ReadCase{"$fg\n", 0, 106}, ReadCase{"1.5\n", 0, 106},
        // the characters either side of the digits
        ReadCase{"3:\n", 0, 106}, ReadCase{"3/\n", 0, 106}, ReadCase{":\n", 0, 106},
        ReadCase{"/3\n", 0, 106}, ReadCase{"\xc3\xa9\n", 0, 106}, ReadCase{"7\x80\n", 0, 106},
        ReadCase{"\xff\n", 0, 106},
        // no token before the end of input
        ReadCase{"", 0, 100}, ReadCase{" \n\t\n", 0, 100}));

TEST_F(ConsoleTest, TokenEndsAtABlankThatStaysUnread) {
  Open("3 15\n\x01-7");
  EXPECT_EQ(textdialogue::ReadInteger(), 3);
  EXPECT_EQ(textdialogue::ReadInteger(), 15);
  EXPECT_EQ(textdialogue::ReadInteger(), -7);
  EXPECT_EQ(textdialogue::IoStatus(), 0);
  // The line end after the first number is the one its line skip stops at,
  // for a plain decimal answer and for one the number syntax must parse.
  for (const auto& [Input, First] : {std::pair{"3\n7\n", 3}, {"-$3\n7\n", -3}}) {
    Open(Input);
    EXPECT_EQ(textdialogue::ReadInteger(), First) << Input;
    textdialogue::SkipRestOfLine();
    EXPECT_EQ(textdialogue::ReadInteger(), 7) << Input;
    EXPECT_EQ(textdialogue::IoStatus(), 0) << Input;
  }
}

TEST_F(ConsoleTest, SkipRestOfLineDiscardsThroughTheLineEnd) {
  Open("3 15 junk\n\n7 8\r\n9");
  EXPECT_EQ(textdialogue::ReadInteger(), 3);
  textdialogue::SkipRestOfLine();
  EXPECT_EQ(textdialogue::ReadInteger(), 7);  // the empty line is skipped as blanks
  textdialogue::SkipRestOfLine();
  EXPECT_EQ(textdialogue::ReadInteger(), 9);
  textdialogue::SkipRestOfLine();  // at the end of input: no error
  EXPECT_EQ(textdialogue::IoStatus(), 0);
}

// A token cut by the end of the 64 KiB input buffer, at each place: the rest
// comes with the next read, the value is the whole token's, and reading goes
// on after it.
TEST_F(ConsoleTest, TokensCutByTheBufferEndReadWhole) {
  const ReadCase Cases[] = {
      {"12", 12, 0},          {"12x", 0, 106},        {"-7", -7, 0},       {"999999999", -13825, 0},
      {"1234567890", 722, 0}, {"2147483648", 0, 106}, {"$7FFF", 32767, 0},
  };
  constexpr std::size_t BufferSize = std::size_t{64} * 1024;
  for (const ReadCase& Case : Cases) {
    for (std::size_t Cut = 1; Cut < Case.Input.size(); ++Cut) {
      Open(std::string(BufferSize - Cut, ' ') + Case.Input + " 5\n");
      EXPECT_EQ(textdialogue::ReadInteger(), Case.Value) << Case.Input << " cut after " << Cut;
      EXPECT_EQ(textdialogue::IoStatus(), Case.Status) << Case.Input << " cut after " << Cut;
      if (Case.Status == 0) {
        EXPECT_EQ(textdialogue::ReadInteger(), 5) << Case.Input << " cut after " << Cut;
      }
    }
  }
}

using ConsoleDeathTest = ConsoleTest;

TEST_F(ConsoleDeathTest, WhileTheStatusIsSetReadsAndWritesDoNothing) {
  Open("oops 5\n6\n");
  textdialogue::WriteText("before");
  EXPECT_EQ(textdialogue::ReadInteger(), 0);
  EXPECT_EQ(textdialogue::IoStatus(), 106);
  textdialogue::SkipRestOfLine();
  EXPECT_EQ(textdialogue::ReadInteger(), 0);
  textdialogue::WriteText("after");
  EXPECT_EQ(textdialogue::IoStatus(), 106);
  // The end writes out all the console holds; "after" must not be in it.
  EXPECT_EXIT(textdialogue::CheckIo(), ::testing::ExitedWithCode(106),
              "^" + texts::ReportPattern(106));
  EXPECT_EQ(WrittenSoFar(), "before");
}

TEST_F(ConsoleDeathTest, CtrlCWritesWhatIsPendingAndEnds255) {
  Open("");
  EXPECT_EXIT(
      {
        textdialogue::WriteText("pending");
        std::raise(SIGINT);
        textdialogue::CheckIo();
      },
      ::testing::ExitedWithCode(255), "^$");
  EXPECT_EQ(WrittenSoFar(), "pending");  // not a terminal: no line end
}

TEST_F(ConsoleTest, LongLinesAndTokensStreamThroughTheBuffer) {
  // Far longer than the console's buffers: the token's tail and the line's
  // rest must be consumed, not kept, and what follows them read whole.
  std::string Input = "1";
  Input.append(200000, ' ').append("2 ").append(300000, 'x').append("\n");
  Input.append(31, '0').append("5").append(300000, '9').append(" 4\n5");
  Input.append(300000, '9').append("\n");
  Open(Input);
  EXPECT_EQ(textdialogue::ReadInteger(), 1);
  EXPECT_EQ(textdialogue::ReadInteger(), 2);
  textdialogue::SkipRestOfLine();
  EXPECT_EQ(textdialogue::ReadInteger(), 5);  // only the first 32 characters count
  EXPECT_EQ(textdialogue::ReadInteger(), 4);
  EXPECT_EQ(textdialogue::IoStatus(), 0);
  textdialogue::SkipRestOfLine();
  EXPECT_EQ(textdialogue::ReadInteger(), 0);  // 32 nines and a five overflow
  EXPECT_EQ(textdialogue::IoStatus(), 106);
}

struct WriteCase {
  Integer16 Value;
  std::string Text;
};

// A case is listed by its text: the default print of its bytes holds padding,
// which would give the case another name at every listing.
void PrintTo(const WriteCase& Case, std::ostream* Out) { *Out << Case.Text; }

class WriteIntegerTest : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteIntegerTest, WritesDecimal) {
  Open("");
  textdialogue::WriteInteger(GetParam().Value);
  EXPECT_EQ(Written(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Values, WriteIntegerTest,
                         ::testing::Values(WriteCase{0, "0"}, WriteCase{7, "7"},
                                           WriteCase{-1, "-1"}, WriteCase{120, "120"},
                                           WriteCase{32767, "32767"}, WriteCase{-32768, "-32768"}));

TEST_F(ConsoleTest, WritesTextCharsAndLineEndsInOrder) {
  Open("");
  textdialogue::WriteText("Day");
  textdialogue::WriteChar(' ');
  textdialogue::WriteInteger(-5);
  textdialogue::WriteChar('.');
  textdialogue::WriteLineEnd();
  textdialogue::WriteText("");
  EXPECT_EQ(Written(), "Day -5.\n");
}

TEST_F(ConsoleTest, OutputLargerThanTheBufferIsKeptWhole) {
  // Texts of a length that does not divide the buffer's, each different,
  // so that a piece cut by the buffer's end shows if it is lost or repeated.
  Open("");
  std::string Expected;
  for (int I = 0; I < 200; ++I) {
    std::string Line = "line " + std::to_string(I) + ":";
    Line.resize(999, static_cast<char>('a' + I % 26));
    textdialogue::WriteText(Line);
    Expected += Line;
  }
  EXPECT_EQ(Written(), Expected);
}

// Each way a statement fails ends the program with its report, whole, and
// its number.
TEST_F(ConsoleDeathTest, AFailureEndsWithItsReportAndNumber) {
  struct Case {
    const char* Name;
    int (*Input)();
    int (*Output)();
    bool Writes;  // the failing statement writes and closes; else it reads
    int Status;
  };
  const Case Cases[] = {
      {"a bad number", [] { return MemoryFile("x\n"); }, [] { return MemoryFile(""); }, false, 106},
      {"no number before the end", [] { return MemoryFile(""); }, [] { return MemoryFile(""); },
       false, 100},
      {"a read that fails", [] { return open("/", O_RDONLY | O_DIRECTORY); },
       [] { return MemoryFile(""); }, false, 100},
      {"output that is lost", [] { return MemoryFile(""); },
       [] { return open("/dev/full", O_WRONLY); }, true, 101},
  };
  for (const Case& C : Cases) {
    EXPECT_EXIT(
        {
          textdialogue::Open(C.Input(), C.Output(), STDERR_FILENO);
          if (C.Writes) {
            textdialogue::WriteText("lost");
            textdialogue::Close();
          } else {
            textdialogue::ReadInteger();
            textdialogue::CheckIo();
          }
          _exit(0);
        },
        ::testing::ExitedWithCode(C.Status), "^" + texts::ReportPattern(C.Status) + "\n$")
        << C.Name;
  }
}

// The report of a check that fails at Where, from a process of its own.
std::string ReportAt(textdialogue::Place Where) {
  const int ErrorFd = MemoryFile("");
  EXPECT_EXIT(
      {
        textdialogue::Open(MemoryFile("x"), MemoryFile(""), ErrorFd);
        textdialogue::ReadInteger();
        textdialogue::CheckIo(Where);
      },
      ::testing::ExitedWithCode(106), "");
  std::string Report = Contents(ErrorFd);
  close(ErrorFd);
  return Report;
}

TEST_F(ConsoleDeathTest, EachStatementHasItsOwnPlaceOnEveryRun) {
  const std::string File = "/home/user/dialogue.cpp";
  const std::string SameFile = File;  // the same name at another address
  const std::string Report = ReportAt({File.c_str(), 42});
  EXPECT_TRUE(std::regex_match(Report, std::regex(texts::ReportPattern(106) + "\n"))) << Report;
  EXPECT_EQ(ReportAt({SameFile.c_str(), 42}), Report);
  EXPECT_EQ(ReportAt({"/build/elsewhere/dialogue.cpp", 42}), Report) << "the build folder counts";
  EXPECT_NE(ReportAt({File.c_str(), 43}), Report);
  EXPECT_NE(ReportAt({"/home/user/other.cpp", 42}), Report);
}

TEST_F(ConsoleTest, CheckIoWithoutErrorGoesOn) {
  Open("8\n");
  textdialogue::WriteText("ok");
  textdialogue::CheckIo();
  EXPECT_EQ(textdialogue::ReadInteger(), 8);
  textdialogue::CheckIo();
  EXPECT_EQ(Written(), "ok");
}

// Every integer type is written whole: its extremes, and a product that a
// 16-bit write would cut.
TEST_F(ConsoleTest, WritesEveryIntegerTypeWhole) {
  struct Case {
    const char* Type;
    void (*Write)();
    std::string Text;
  };
  // The width of long is the system's.
  const std::string LongMin = std::to_string(std::numeric_limits<long>::min());
  const std::string LongMax = std::to_string(std::numeric_limits<long>::max());
  const std::string UnsignedLongMax = std::to_string(std::numeric_limits<unsigned long>::max());
  const Case Cases[] = {
      {"int", [] { textdialogue::WriteInteger(300 * 200); }, "60000"},
      {"int", [] { textdialogue::WriteInteger(std::numeric_limits<int>::min()); }, "-2147483648"},
      {"int", [] { textdialogue::WriteInteger(std::numeric_limits<int>::max()); }, "2147483647"},
      {"int", [] { textdialogue::WriteInteger(-1); }, "-1"},
      {"long", [] { textdialogue::WriteInteger(std::numeric_limits<long>::min()); }, LongMin},
      {"long", [] { textdialogue::WriteInteger(std::numeric_limits<long>::max()); }, LongMax},
      {"long long", [] { textdialogue::WriteInteger(std::numeric_limits<long long>::min()); },
       "-9223372036854775808"},
      {"long long", [] { textdialogue::WriteInteger(std::numeric_limits<long long>::max()); },
       "9223372036854775807"},
      {"std::int64_t", [] { textdialogue::WriteInteger(INT64_MIN); }, "-9223372036854775808"},
      {"std::int32_t", [] { textdialogue::WriteInteger(std::int32_t{-70000}); }, "-70000"},
      {"unsigned short",
       [] { textdialogue::WriteInteger(std::numeric_limits<unsigned short>::max()); }, "65535"},
      {"unsigned", [] { textdialogue::WriteInteger(0U); }, "0"},
      {"unsigned", [] { textdialogue::WriteInteger(std::numeric_limits<unsigned>::max()); },
       "4294967295"},
      {"unsigned long",
       [] { textdialogue::WriteInteger(std::numeric_limits<unsigned long>::max()); },
       UnsignedLongMax},
      {"unsigned long long",
       [] { textdialogue::WriteInteger(std::numeric_limits<unsigned long long>::max()); },
       "18446744073709551615"},
      {"std::uint64_t", [] { textdialogue::WriteInteger(UINT64_MAX); }, "18446744073709551615"},
      {"std::uint64_t", [] { textdialogue::WriteInteger(std::uint64_t{10000000000000000000U}); },
       "10000000000000000000"},
      {"Integer16", [] { textdialogue::WriteInteger(Integer16{-32768}); }, "-32768"},
  };
  for (const Case& C : Cases) {
    Open("");
    C.Write();
    EXPECT_EQ(Written(), C.Text) << C.Type;
  }
}

// A report's place as the library's page says it is computed: the 32-bit
// FNV-1a hash of the file's base name (after the last / or \\) with its two
// halves xored, 0 for no file; then the line's low 16 bits.
std::string PlaceOf(const char* File, unsigned Line) {
  std::uint32_t Hash = 2166136261U;
  std::string_view Base = File == nullptr ? "" : File;
  Base.remove_prefix(std::min(Base.size(), Base.find_last_of("/\\") + 1));
  for (const char C : Base) {
    Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619U;
  }
  const unsigned Field = File == nullptr ? 0U : (Hash >> 16U) ^ (Hash & 0xFFFFU);
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04X:%04X", Field, Line & 0xFFFFU);
  return Text;
}

TEST_F(ConsoleDeathTest, APlaceIsComputedAsThePageSays) {
  const textdialogue::Place Places[] = {
      {"dialogue.cpp", 7},
      {"/home/user/src/dialogue.cpp", 0x1234},
      {"C:\\src\\main.cpp", 0xFFFF},
      {"clocktime.cpp", 0x12345},
      {"", 1},
      {nullptr, 1},
  };
  for (const textdialogue::Place& Where : Places) {
    EXPECT_EQ(ReportAt(Where), texts::Report(106, PlaceOf(Where.File, Where.Line)) + "\n")
        << (Where.File == nullptr ? "no file" : Where.File) << " line " << Where.Line;
  }
  EXPECT_EQ(ReportAt({nullptr, 1}), "Runtime error 106 at 0000:0001.\n");
}

struct Ended {
  int Status;
};

[[noreturn]] void ThrowEnd(int Status) { throw Ended{Status}; }

TEST_F(ConsoleDeathTest, NoEndHandlerIsTheDefaultEnd) {
  textdialogue::SetEndHandler(ThrowEnd);
  textdialogue::SetEndHandler(nullptr);
  Open("x\n");
  EXPECT_EXIT(
      {
        textdialogue::ReadInteger();
        textdialogue::CheckIo({"dialogue.cpp", 3});
      },
      ::testing::ExitedWithCode(106), "^" + texts::Report(106, PlaceOf("dialogue.cpp", 3)) + "\n$");
}

// Everything an end handler may call back, at the end it was given.
void CallBack(int /*Status*/) {
  textdialogue::WriteText("from the handler");
  textdialogue::WriteInteger(5);
  textdialogue::CheckIo();
  textdialogue::ReadInteger();
  textdialogue::TryReadInteger();
  textdialogue::SkipRestOfLine();
  textdialogue::CheckIo();
  textdialogue::Close();
}

// An end handler that calls back into the console gets calls that do
// nothing: one report, no second end, no output of its own; returning, it
// gets the default end.
TEST_F(ConsoleDeathTest, AnEndHandlerThatCallsBackEndsOnce) {
  struct Case {
    const char* Name;
    const char* Input;
    bool Interrupt;
    int Status;
    std::string Error;
  };
  const Case Cases[] = {
      {"a bad number", "x\n5\n", false, 106, texts::Report(106, PlaceOf("dialogue.cpp", 9)) + "\n"},
      {"Ctrl+C", "5\n", true, 255, ""},
  };
  for (const Case& C : Cases) {
    Open(C.Input);
    EXPECT_EXIT(
        {
          textdialogue::SetEndHandler(CallBack);
          textdialogue::WriteText("before");
          if (C.Interrupt) {
            std::raise(SIGINT);
          } else {
            textdialogue::ReadInteger();
          }
          textdialogue::CheckIo({"dialogue.cpp", 9});
          _exit(0);
        },
        ::testing::ExitedWithCode(C.Status), "^" + C.Error + "$")
        << C.Name;
    EXPECT_EQ(WrittenSoFar(), "before") << C.Name;
  }
  // A handler that calls back and then throws returns to its caller, and
  // the console does nothing more until it is opened again.
  textdialogue::SetEndHandler([](int Status) {
    CallBack(Status);
    throw Ended{Status};
  });
  Open("");
  const int ErrorFd = MemoryFile("");
  textdialogue::Open(MemoryFile("x\n"), dup(OutputFd), ErrorFd);
  textdialogue::ReadInteger();
  try {
    textdialogue::CheckIo({"dialogue.cpp", 9});
    ADD_FAILURE() << "no end";
  } catch (const Ended& End) {
    EXPECT_EQ(End.Status, 106);
  }
  textdialogue::WriteText("after");
  EXPECT_EQ(textdialogue::IoStatus(), 106);
  EXPECT_EQ(textdialogue::Close(), 106);
  textdialogue::SetEndHandler(nullptr);
  EXPECT_EQ(WrittenSoFar(), "");
  EXPECT_EQ(Contents(ErrorFd), texts::Report(106, PlaceOf("dialogue.cpp", 9)) + "\n");
  close(ErrorFd);
}

TEST_F(ConsoleTest, ASecondOpenWritesWhatIsPendingFirst) {
  Open("1 2\n");
  const int FirstOutput = OutputFd;
  OutputFd = -1;  // not closed by the next Open of the fixture
  textdialogue::WriteText("first");
  EXPECT_EQ(textdialogue::ReadInteger(), 1);
  textdialogue::WriteText(" pending");
  Open("3\n");
  EXPECT_EQ(Contents(FirstOutput), "first pending");
  close(FirstOutput);
  // The new console reads its own input and writes its own output.
  EXPECT_EQ(textdialogue::ReadInteger(), 3);
  textdialogue::WriteText("second");
  EXPECT_EQ(Written(), "second");
}

TEST_F(ConsoleTest, ASecondCloseClosesNothing) {
  InputFd = MemoryFile("");
  OutputFd = MemoryFile("");
  const int ConsoleOutput = dup(OutputFd);
  textdialogue::Open(InputFd, ConsoleOutput, STDERR_FILENO);
  textdialogue::WriteText("once");
  EXPECT_EQ(textdialogue::Close(), 0);
  // Another file takes the number of the output closed; a second Close
  // leaves it open.
  const int Other = dup(InputFd);
  ASSERT_EQ(Other, ConsoleOutput);
  EXPECT_EQ(textdialogue::Close(), 0);
  EXPECT_NE(fcntl(Other, F_GETFD), -1) << "the second Close closed another file";
  close(Other);
  EXPECT_EQ(Contents(OutputFd), "once");
}

// Ctrl+C while the ask-again read waits for a line ends the program as at
// any read.
TEST_F(ConsoleDeathTest, CtrlCWhileAskingAgainEnds255) {
  int Input[2];
  int Output[2];
  ASSERT_EQ(pipe(Input), 0);
  ASSERT_EQ(pipe(Output), 0);
  EXPECT_EXIT(
      {
        alarm(60);  // a wait that Ctrl+C does not end fails the test, not hangs it
        textdialogue::Open(Input[0], Output[1], STDERR_FILENO);
        // Once the second prompt is out, the console waits: SIGINT comes,
        // to this thread, the other one keeping it blocked.
        std::thread Interrupter([&Output] {
          sigset_t Interrupt;
          sigemptyset(&Interrupt);
          sigaddset(&Interrupt, SIGINT);
          pthread_sigmask(SIG_BLOCK, &Interrupt, nullptr);
          const std::string Expected = "? ? ";
          std::string Got;
          char C = 0;
          while (Got != Expected && read(Output[0], &C, 1) == 1) {
            Got += C;
          }
          kill(getpid(), SIGINT);
        });
        Interrupter.detach();
        if (write(Input[1], "x\n", 2) != 2) {
          _exit(1);
        }
        for (;;) {
          textdialogue::WriteText("? ");
          textdialogue::CheckIo();
          const std::optional<Integer16> Answer = textdialogue::TryReadInteger();
          textdialogue::CheckIo();
          if (Answer) {
            _exit(0);
          }
        }
      },
      ::testing::ExitedWithCode(255), "^$");
  for (const int Fd : {Input[0], Input[1], Output[0], Output[1]}) {
    close(Fd);
  }
}

}  // namespace
