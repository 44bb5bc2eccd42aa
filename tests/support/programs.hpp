// SPDX-License-Identifier: MIT
// Where the built programs are, what every program's error report looks
// like, each program's ordinary dialogue (from its family's file of cases),
// and what a run must show.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "json.hpp"
#include "texts.hpp"

namespace programs {

struct Program {
  std::string Name;
  std::string Path;
  std::string Family;  // programs of one family ask and answer alike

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

// Where every program of Family is built, in the build's order.
inline std::vector<std::string> PathsOf(std::string_view Family) {
  std::vector<std::string> Paths;
  for (const Program& P : All) {
    if (P.Family == Family) {
      Paths.push_back(P.Path);
    }
  }
  if (Paths.empty()) {
    throw std::invalid_argument("the build makes no program of the family " + std::string(Family));
  }
  return Paths;
}

inline const std::regex Report(texts::ReportPattern() + "\n");

// Err is one report of error Number.
inline bool IsReport(const std::string& Err, int Number) {
  std::smatch Match;
  return std::regex_match(Err, Match, Report) && Match[1] == std::to_string(Number);
}

// The place fields of a report, or "" when Err is not one report of Number.
inline std::string PlaceOf(const std::string& Err, int Number) {
  std::smatch Match;
  if (!std::regex_match(Err, Match, Report) || Match[1] != std::to_string(Number)) {
    return "";
  }
  return Match[2];
}

// Text with every report's place blanked out, so that a test can give a
// whole screen; the places themselves are checked apart.
inline std::string WithoutPlaces(const std::string& Text) {
  static const std::regex Any(texts::ReportPattern());
  return std::regex_replace(Text, Any, texts::Report("$1", "####:####"));
}

// A report of Number as WithoutPlaces shows it, with its line end.
inline std::string BlankReport(int Number) { return texts::Report(Number, "####:####") + "\n"; }

struct Step {
  std::string Prompt;
  std::string Answer;  // one line, with its line end
};

// One ordinary run of a program: its questions, answers and result.
struct Dialogue {
  std::string Name = {};  // of the program, with Program; not in a family's row
  std::string Program = {};
  std::string Family;
  std::vector<Step> Steps;
  std::string Result;
  // The first answer's number as a token of its own, for the large-input
  // cases, and what follows it on its line.
  std::string FirstNumber;
  std::string FirstLineRest;

  [[nodiscard]] std::string Input(std::size_t Answers) const {
    std::string Text;
    for (std::size_t I = 0; I < Answers; ++I) {
      Text += Steps[I].Answer;
    }
    return Text;
  }
  [[nodiscard]] std::string Prompts(std::size_t Count) const {
    std::string Text;
    for (std::size_t I = 0; I < Count; ++I) {
      Text += Steps[I].Prompt;
    }
    return Text;
  }
  [[nodiscard]] std::string Input() const { return Input(Steps.size()); }
  [[nodiscard]] std::string Output() const { return Prompts(Steps.size()) + Result; }

  friend void PrintTo(const Dialogue& D, std::ostream* To) { *To << D.Name; }
};

// Where a family's cases are, as messages name the file.
inline std::string CasesFile(const std::string& Family) {
  return "tests/families/" + Family + ".json";
}

// The cases of Family, read once: its ordinary dialogue, its runs in a
// console window and on the page, and what wine leaves out.
inline const json::Value& Cases(const Program& Of) {
  static std::map<std::string, json::Value, std::less<>> Read;
  auto Found = Read.find(Of.Family);
  if (Found == Read.end()) {
    try {
      Found = Read.emplace(Of.Family,
                           json::ReadFile(std::string(SOURCE_DIR) + "/" + CasesFile(Of.Family),
                                          CasesFile(Of.Family)))
                  .first;
    } catch (const std::invalid_argument& Error) {
      throw std::invalid_argument(std::string(Error.what()) + ": the cases of the family " +
                                  Of.Family + ", of " + Of.Name);
    }
  }
  return Found->second;
}

// One ordinary run of every program the build makes, its family's.
inline const std::vector<Dialogue>& Dialogues() {
  static const std::vector<Dialogue> Runs = [] {
    std::vector<Dialogue> Each;
    for (const Program& P : programs::All) {
      const json::Value& Row = Cases(P)["dialogue"];
      Dialogue D{.Name = P.Name,
                 .Program = P.Path,
                 .Family = P.Family,
                 .Steps = {},
                 .Result = Row["result"].String(),
                 .FirstNumber = Row["firstNumber"].String(),
                 .FirstLineRest = Row["firstLineRest"].String()};
      for (const json::Value& S : Row["steps"].Items()) {
        D.Steps.push_back({.Prompt = S["prompt"].String(), .Answer = S["answer"].String()});
      }
      if (D.Steps.empty()) {
        throw std::invalid_argument(Row.Where + ": no steps");
      }
      Each.push_back(std::move(D));
    }
    return Each;
  }();
  return Runs;
}

// The dialogue of the first program of Family.
inline const Dialogue& FirstOf(std::string_view Family) {
  for (const Dialogue& D : Dialogues()) {
    if (D.Family == Family) {
      return D;
    }
  }
  throw std::invalid_argument("the build makes no program of the family " + std::string(Family));
}

// The place of a dialogue's write statement Statement: prompts 0 to
// Steps.size() - 1, then the result. The answers are typed one by one, so that
// each prompt goes out before its answer is read, and the output may hold
// all but the last byte of that statement's: the report names the one
// statement whose output was cut.
inline std::string StatementPlace(const Dialogue& D, std::size_t Statement) {
  harness::Options How;
  How.Feeding = harness::Pace::Typed;
  for (const Step& S : D.Steps) {
    How.Feed.push_back({S.Answer});
  }
  How.Out = harness::Output::LimitedFile;
  How.FileLimit = (Statement < D.Steps.size() ? D.Prompts(Statement + 1) : D.Output()).size() - 1;
  return PlaceOf(harness::RunPiped(D.Program, How).Err, 101);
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
