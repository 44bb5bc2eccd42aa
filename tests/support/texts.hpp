// SPDX-License-Identifier: MIT
// What the programs and the console write, as every test, fixture and model
// expects it: the prompts and the error report. Written out here once, apart
// from the programs' own text, so that a changed program text fails the tests.
#pragma once

#include <string>
#include <string_view>

namespace texts {

inline const std::string MonthPrompt = "In which month does the holiday begin?";
inline const std::string DayPrompt = "On which day?";
inline const std::string LengthPrompt = "How long (in number of days) is the holiday?";
inline const std::string TemperaturePrompt = "Input the degree celsius: ";
inline const std::string TwoNumbersPrompt = "Input two numbers: ";

namespace detail {
inline constexpr std::string_view Head = "Runtime error ";
inline constexpr std::string_view At = " at ";
}  // namespace detail

// The report of error Number at Place ("SSSS:OOOO", or any stand-in such as
// "####:####"), without a line end.
inline std::string Report(std::string_view Number, std::string_view Place) {
  std::string Text(detail::Head);
  Text.append(Number).append(detail::At).append(Place) += '.';
  return Text;
}

inline std::string Report(int Number, std::string_view Place) {
  return Report(std::to_string(Number), Place);
}

// A pattern of one report, without a line end, of the errors Number matches
// (any by default): group 1 is the number, 2 the place, 3 and 4 its two
// fields. Both std::regex and GoogleTest's death tests read it.
inline std::string ReportPattern(std::string_view Number = "[0-9]+") {
  std::string Text(detail::Head);
  Text.append("(").append(Number).append(")").append(detail::At);
  Text.append("(([0-9A-F]{4}):([0-9A-F]{4}))\\.");
  return Text;
}

inline std::string ReportPattern(int Number) { return ReportPattern(std::to_string(Number)); }

}  // namespace texts
