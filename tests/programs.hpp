// SPDX-License-Identifier: MIT
// Where the built programs are, what every program's error report looks
// like, and what a run must show.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness.hpp"

namespace programs {

struct Program {
  std::string Name;
  std::string Path;

  friend void PrintTo(const Program& P, std::ostream* To) { *To << P.Name; }
};

// Every program the build makes, in the build's order.
inline const std::vector<Program> All{
#include "programs.inc"
};

// The built program of that name; a name the build does not know is a
// mistake in the test itself.
inline const std::string& Path(std::string_view Name) {
  for (const Program& P : All) {
    if (P.Name == Name) {
      return P.Path;
    }
  }
  throw std::invalid_argument("the build makes no program " + std::string(Name));
}

inline const std::regex Report("Runtime error (\\d+) at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");

// Err is one report of error Number.
inline bool IsReport(const std::string& Err, int Number) {
  std::smatch Match;
  return std::regex_match(Err, Match, Report) && Match[1] == std::to_string(Number);
}

// A run wrote exactly Out and ended with Status; standard error is empty
// after a normal end or Ctrl+C, and otherwise one report of that error.
inline ::testing::AssertionResult Shows(const harness::Result& Got, const std::string& Out,
                                        int Status) {
  const bool ErrorsRight =
      Status == 0 || Status == 255 ? Got.Err.empty() : IsReport(Got.Err, Status);
  if (Got.Out == Out && Got.Status == Status && ErrorsRight) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "status " << Got.Status << ", expected " << Status
                                       << "\n  output:   " << ::testing::PrintToString(Got.Out)
                                       << "\n  expected: " << ::testing::PrintToString(Out)
                                       << "\n  errors:   " << ::testing::PrintToString(Got.Err);
}

}  // namespace programs
