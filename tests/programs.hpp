// SPDX-License-Identifier: MIT
// Where the built programs are, and what every program's error report looks
// like.
#pragma once

#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace programs
