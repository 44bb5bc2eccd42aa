// Where the built programs are, and what every program's error report looks
// like.
#pragma once

#include <regex>
#include <string>

namespace programs {

inline const std::string Vacation = VACATION_PROGRAM;
inline const std::string Sportpick = SPORTPICK_PROGRAM;
inline const std::string Strictmax = STRICTMAX_PROGRAM;
inline const std::string Eithermax = EITHERMAX_PROGRAM;

inline const std::regex Report("Runtime error (\\d+) at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");

}  // namespace programs
