// Where the built programs are, and the texts their dialogues share.
#pragma once

#include <string>

namespace programs {

inline const std::string Vacation = VACATION_PROGRAM;

}  // namespace programs
