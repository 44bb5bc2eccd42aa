// SPDX-License-Identifier: MIT
// Runs a dialogue in memory, on a system that the fuzzed bytes choose, and
// requires that it wrote exactly what the model expects and ended the same
// way. A mismatch names the rules the prediction took before it aborts.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memory_platform.hpp"
#include "model.hpp"

namespace fuzz {

inline void Require(bool Condition) {
  if (!Condition) {
    std::abort();
  }
}

inline std::string_view TextOf(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

// The first bytes of an input choose the system; the rest is typed. A byte
// missing at the end of a short input takes the value of a system that
// never misbehaves.
//   0: bits 0-2 input, output, error are terminals; bits 3-4 input ends
//      (0, 3: end, 1: a failed read, 2: Ctrl+C); bits 5-6 a stall on
//      output (1) or error (2), or (3) Ctrl+C while the program runs;
//      bit 7 the stall wants two presses
//   1: bytes a read gives at most (0: all)
//   2-3: bytes output takes before it refuses (little-endian; FFFF: all)
//   4: bytes error takes before it refuses (FF: all)
//   5-6: where the stall is, or at which of its looks for Ctrl+C the
//        program finds one pressed (little-endian)
//   7: bits 0-6 bytes between the stall's presses; bit 7 output and error
//      are one device (error a terminal when output is), which refuses no byte
// A stalled stream has no limit: a stream that waits for its reader does not
// also refuse. Nor do the streams when Ctrl+C comes while the program runs,
// so that everything it wrote is on the screen.
inline constexpr std::size_t SystemBytes = 8;
inline constexpr std::array<std::uint8_t, SystemBytes> Calm{0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};

struct Choice {
  memory::System System;
  std::string_view Typed;
};

inline Choice Choose(const std::uint8_t* Data, std::size_t Size) {
  const auto Byte = [&](std::size_t At) -> unsigned { return At < Size ? Data[At] : Calm[At]; };
  Choice Made;
  memory::System& System = Made.System;
  const unsigned Flags = Byte(0);
  for (std::size_t Which = 0; Which < 3; ++Which) {
    System.Terminal[Which] = (Flags >> Which & 1U) != 0;
  }
  constexpr std::array<memory::System::InputEnd, 4> Ends{
      memory::System::InputEnd::End, memory::System::InputEnd::Failure,
      memory::System::InputEnd::Interrupt, memory::System::InputEnd::End};
  System.Ends = Ends[Flags >> 3U & 3U];
  System.Chunk = Byte(1) == 0 ? memory::Never : Byte(1);
  const unsigned OutputLimit = Byte(2) | Byte(3) << 8U;
  System.Limit[0] = OutputLimit == 0xFFFF ? memory::Never : OutputLimit;
  System.Limit[1] = Byte(4) == 0xFF ? memory::Never : Byte(4);
  const unsigned Stall = Flags >> 5U & 3U;
  if (Stall == 1 || Stall == 2) {
    auto& Stalled = System.Stalled;
    Stalled.On = true;
    Stalled.Stream =
        Stall == 1 ? textdialogue::platform::Stream::Output : textdialogue::platform::Stream::Error;
    Stalled.At = Byte(5) | Byte(6) << 8U;
    Stalled.Presses = (Flags & 0x80U) != 0 ? 2 : 1;
    Stalled.Between = Byte(7) & 0x7FU;
    System.Limit[Stall - 1] = memory::Never;
  } else if (Stall == 3) {
    System.PressAtLook = Byte(5) | Byte(6) << 8U;
    System.Limit = {memory::Never, memory::Never};
  }
  if ((Byte(7) & 0x80U) != 0) {
    System.OneDevice = true;
    System.Terminal[2] = System.Terminal[1];
    System.Limit = {memory::Never, memory::Never};
  }
  Made.Typed = TextOf(Data + std::min(Size, SystemBytes), Size - std::min(Size, SystemBytes));
  return Made;
}

inline bool IsHex4(std::string_view Text) {
  return Text.size() == 4 && Text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// The place in "Runtime error N at SSSS:OOOO." must name the statement the
// model says: the same one on every run, and no other statement's. Statements
// from Alternatives on are the branches of one choice and may share a place.
inline bool SamePlace(std::string_view Place, int Statement, int Alternatives) {
  static std::array<std::string, 8> Seen;
  if (Statement < 0 || static_cast<std::size_t>(Statement) >= Seen.size() ||
      !IsHex4(Place.substr(0, 4)) || Place[4] != ':' || !IsHex4(Place.substr(5, 4))) {
    return false;
  }
  std::string& Mine = Seen[static_cast<std::size_t>(Statement)];
  if (Mine.empty()) {
    for (std::size_t Other = 0; Other < Seen.size(); ++Other) {
      const bool Branches = Statement >= Alternatives && static_cast<int>(Other) >= Alternatives;
      if (!Branches && Seen[Other] == Place) {
        return false;
      }
    }
    Mine = Place;
  }
  return Mine == Place;
}

// Error as the model has it, the place's characters left open.
inline bool SameError(std::string_view Got, const model::Expected& Want, int Alternatives) {
  if (Got.size() != Want.Error.size()) {
    return false;
  }
  for (std::size_t At = 0; At < Got.size(); ++At) {
    if (Want.Error[At] != '?' && Got[At] != Want.Error[At]) {
      return false;
    }
  }
  constexpr std::size_t PlaceSize = 9;
  if (Got.size() >= Want.PlaceAt + PlaceSize && Want.Error.find('?') != std::string::npos) {
    return SamePlace(Got.substr(Want.PlaceAt, PlaceSize), Want.Statement, Alternatives);
  }
  return true;
}

inline void Show(const char* What, std::string_view Text) {
  std::fprintf(stderr, "%s (%zu bytes): \"", What, Text.size());
  for (const char C : Text) {
    if (C == '\n') {
      std::fputs("\\n", stderr);
    } else {
      std::fputc(C, stderr);
    }
  }
  std::fputs("\"\n", stderr);
}

// A Ctrl+C pressed while the program ran ended it at one of the moments the
// model allows: what was written by then, the line end after Ctrl+C, 255.
inline bool EndedByPress(const memory::Outcome& Got, const model::Expected& Want) {
  if (!Got.Pressed || Got.Status != 255 || Got.Output.size() < Want.OutputLineEnd.size() ||
      Got.Error.size() < Want.ErrorLineEnd.size()) {
    return false;
  }
  const model::Moment Out{Got.Output.size() - Want.OutputLineEnd.size(),
                          Got.Error.size() - Want.ErrorLineEnd.size()};
  const auto Then = [](std::string_view Got, std::string_view Want, std::size_t Written,
                       std::string_view LineEnd) {
    return Written <= Want.size() && Got.substr(0, Written) == Want.substr(0, Written) &&
           Got.substr(Written) == LineEnd;
  };
  return std::binary_search(Want.Moments.begin(), Want.Moments.end(), Out) &&
         Then(Got.Output, Want.Output, Out.Output, Want.OutputLineEnd) &&
         Then(Got.Error, Want.Error, Out.Error, Want.ErrorLineEnd);
}

inline void RequireSame(const memory::Outcome& Got, const model::Expected& Want,
                        int Alternatives = 8) {
  // A program that heard Ctrl+C never ends normally.
  const auto EndsAs = [&](std::string_view LineEnd) {
    return Got.Status == Want.Status && Got.Output.size() == Want.Output.size() + LineEnd.size() &&
           Got.Output.starts_with(Want.Output) && Got.Output.ends_with(LineEnd) &&
           SameError(Got.Error, Want, Alternatives) &&
           (Want.Status != 0 || Got.Used == Want.Used) && !(Got.Status == 0 && Got.Pressed);
  };
  const bool Same = EndsAs("") || (Got.Pressed && Want.LineEndIfPressed && EndsAs("\n")) ||
                    EndedByPress(Got, Want);
  if (Same) {
    return;
  }
  std::fprintf(stderr,
               "status %d, expected %d; used %zu, expected %zu; report of statement %d; "
               "Ctrl+C %s, %zu moments allowed for it\n",
               Got.Status, Want.Status, Got.Used, Want.Used, Want.Statement,
               Got.Pressed ? "came" : "did not come", Want.Moments.size());
  Show("output", Got.Output);
  Show("expected", Want.Output);
  Show("error", Got.Error);
  Show("expected", Want.Error);
  for (unsigned Rule = 0; Rule < model::RuleCount; ++Rule) {
    if ((Want.Rules >> Rule & 1U) != 0) {
      std::fprintf(stderr, "rule: %.*s\n", static_cast<int>(model::RuleNames[Rule].size()),
                   model::RuleNames[Rule].data());
    }
  }
  std::abort();
}

// Runs Dialogue on the system and input the fuzzed bytes choose, against
// what Expect predicts on a console model of the same.
template <typename Prediction>
void Check(const std::uint8_t* Data, std::size_t Size, void (*Dialogue)(), Prediction Expect,
           int Alternatives = 8) {
  const Choice Made = Choose(Data, Size);
  memory::Feed(Made.Typed, Made.System);
  const memory::Outcome Got = memory::Run(Dialogue);
  static model::Console Console;
  Console.Start(Made.Typed, Made.System);
  Expect(Console);
  RequireSame(Got, Console.Finish(), Alternatives);
}

}  // namespace fuzz
