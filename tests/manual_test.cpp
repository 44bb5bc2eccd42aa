// SPDX-License-Identifier: MIT
// Each manual page's example session is what the program really shows: the
// answers typed in bold are typed on a terminal, and the screen must match
// the example line for line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"

namespace {

// A line of the example: what the program writes, then what is typed (bold).
struct ExampleLine {
  std::string Shown;
  std::string Typed;
  bool HasTyping = false;
};

std::string Unescape(std::string Text) {
  for (std::size_t At = Text.find("\\-"); At != std::string::npos; At = Text.find("\\-", At)) {
    Text.replace(At, 2, "-");
  }
  return Text;
}

std::vector<ExampleLine> ReadExample(const std::string& Path) {
  std::ifstream File(Path);
  std::vector<ExampleLine> Lines;
  bool Inside = false;
  for (std::string Line; std::getline(File, Line);) {
    if (Line == ".EX") {
      Inside = true;
    } else if (Line == ".EE") {
      break;
    } else if (Inside && !Line.starts_with("$ ")) {  // the shell's command line
      ExampleLine Parsed;
      const std::size_t Bold = Line.find("\\fB");
      Parsed.Shown = Unescape(Line.substr(0, Bold));
      if (Bold != std::string::npos) {
        const std::size_t End = Line.find("\\fR", Bold);
        Parsed.Typed = Unescape(Line.substr(Bold + 3, End - Bold - 3));
        Parsed.HasTyping = true;
      }
      Lines.push_back(Parsed);
    }
  }
  return Lines;
}

class ManualTest : public ::testing::TestWithParam<programs::Program> {};

TEST_P(ManualTest, ExampleIsWhatTheProgramShows) {
  const programs::Program& P = GetParam();
  const auto Example = ReadExample(std::string(SOURCE_DIR) + "/" + P.Name + "/" + P.Name + ".1.in");
  ASSERT_FALSE(Example.empty());
  // sportpick leaves its answer open for the shell's prompt.
  const bool EndsWithLineEnd = P.Name != "sportpick";

  harness::Terminal Term(P.Path);
  std::string Expected;
  for (const ExampleLine& Line : Example) {
    Expected += Line.Shown;
    if (Line.HasTyping) {
      ASSERT_TRUE(Term.WaitFor(Expected)) << Term.Screen();
      Term.Type(Line.Typed + "\n");
    }
    Expected += Line.Typed + "\n";
  }
  EXPECT_EQ(Term.Finish(), 0);
  if (!EndsWithLineEnd) {
    Expected.pop_back();
  }
  EXPECT_EQ(Term.Screen(), Expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualTest, ::testing::ValuesIn(programs::All),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
