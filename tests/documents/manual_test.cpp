// SPDX-License-Identifier: MIT
// The example sessions of the README and of each manual page are what the
// programs really show. An example is the screen as a user sees it: the
// command, what the program writes with the answers typed after it, and
// maybe the status (`$ echo $?`). Output that ends without a line end has
// the shell's next prompt after it on its last line (`tennis$`). What is
// typed is found by asking the
// program itself: through a pipe, the text it writes before it waits for
// each answer; the rest of that line on the screen is the answer. The answers
// are then typed on a terminal, and the screen must match the example.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness.hpp"
#include "programs.hpp"

namespace {

struct ExampleLine {
  std::string Text;                  // the whole line as the screen shows it
  std::optional<std::string> Typed;  // the part marked as typed (bold on a page)
};

struct Example {
  std::string Where;  // file and line, for messages
  std::string Program;
  std::vector<ExampleLine> Lines;
  bool Marked = false;  // the typed parts are marked, and must be right
  std::optional<int> Status;
  bool EndsLine = true;  // false when the shell's prompt follows on the last line

  // The document alone, so that a case keeps its name when lines come
  // before it; the line is in each failure's trace.
  friend void PrintTo(const Example& E, std::ostream* To) {
    *To << E.Where.substr(0, E.Where.rfind(':'));
  }
};

const std::string Source = SOURCE_DIR;

// The library's page shows the example program's sessions.
const std::string LibraryPage = "console/textdialogue.3.in";
const std::string ExampleName = "clocktime";

bool IsProgram(const std::string& Name) {
  if (Name == ExampleName) {
    return true;
  }
  for (const programs::Program& P : programs::All) {
    if (P.Name == Name) {
      return true;
    }
  }
  return false;
}

std::string PathOf(const std::string& Name) {
  return Name == ExampleName ? std::string(EXAMPLE_PROGRAM) : programs::Path(Name);
}

// A page's source text as it reads: \e is a backslash, \- a minus and
// \(aq an apostrophe.
std::string Unescaped(const std::string& Line) {
  std::string Text;
  for (std::size_t At = 0; At < Line.size(); ++At) {
    if (Line.compare(At, 2, "\\e") == 0) {
      Text += '\\';
      ++At;
    } else if (Line.compare(At, 2, "\\-") == 0) {
      Text += '-';
      ++At;
    } else if (Line.compare(At, 4, "\\(aq") == 0) {
      Text += '\'';
      At += 3;
    } else {
      Text += Line[At];
    }
  }
  return Text;
}

// A source listing of a page (an .EX block after a comment that names its
// file): the file it shows, whole or in some of its lines.
struct Listing {
  std::string Where;
  std::string File;
  bool Whole = true;
  std::vector<std::string> Lines;

  // What it lists, a name that stays when lines come before it.
  friend void PrintTo(const Listing& L, std::ostream* To) {
    *To << (L.Whole ? "file " : "lines of ") << L.File;
  }
};

// A manual page's line as it reads: "\-" is "-", fonts are dropped; and the
// text set in bold, if any.
ExampleLine FromPage(const std::string& Line) {
  ExampleLine Parsed;
  bool Bold = false;
  for (std::size_t At = 0; At < Line.size(); ++At) {
    if (Line.compare(At, 3, "\\fB") == 0 || Line.compare(At, 3, "\\fR") == 0) {
      Bold = Line[At + 2] == 'B';
      if (Bold) {
        Parsed.Typed.emplace();
      }
      At += 2;
      continue;
    }
    const char C = Line.compare(At, 2, "\\-") == 0 ? Line[++At] : Line[At];
    Parsed.Text += C;
    if (Bold) {
      *Parsed.Typed += C;
    }
  }
  return Parsed;
}

// Adds the example of Block (the lines of a README block or a page's .EX) to
// All; Lines[0] is the command.
void AddExample(std::vector<Example>& All, const std::string& Where,
                const std::vector<ExampleLine>& Block, bool Marked) {
  Example E{Where, "", {}, Marked, std::nullopt, true};
  if (Block.empty() || !Block[0].Text.starts_with("$ ") || !IsProgram(Block[0].Text.substr(2))) {
    throw std::runtime_error(Where + ": an example starts with \"$ \" and a program's name");
  }
  E.Program = Block[0].Text.substr(2);
  for (std::size_t I = 1; I < Block.size(); ++I) {
    if (Block[I].Text == "$ echo $?" && I + 2 == Block.size()) {
      E.Status = std::stoi(Block[I + 1].Text);
      break;
    }
    if (Block[I].Text.starts_with("$ ")) {
      throw std::runtime_error(Where + ": a second command in one example: " + Block[I].Text);
    }
    E.Lines.push_back(Block[I]);
    if (I + 1 == Block.size() && Block[I].Text.size() > 1 && Block[I].Text.ends_with("$")) {
      E.Lines.back().Text.pop_back();
      E.EndsLine = false;
    }
  }
  All.push_back(E);
}

// Adds the examples of the document Name: the lines between each line Open
// and the next line Close; a page's lines are read as a page's. On a page,
// a block after a comment ".\" file F" or ".\" lines of F" is a listing of
// F, added to Listings; one after ".\" command" is run where the library
// is installed (library_test.sh).
void AddExamples(std::vector<Example>& All, const std::string& Name, const std::string& Open,
                 const std::string& Close, bool Page, std::vector<Listing>* Listings = nullptr) {
  std::ifstream File(Source + "/" + Name);
  std::vector<ExampleLine> Block;
  std::vector<std::string> Raw;
  int Number = 0;
  int Start = 0;
  bool Inside = false;
  std::string Previous;
  std::string Comment;  // the comment before the block, if any
  for (std::string Line; std::getline(File, Line);) {
    ++Number;
    if (!Inside && Line == Open) {
      Inside = true;
      Start = Number;
      Block.clear();
      Raw.clear();
      Comment = Page && Previous.starts_with(".\\\" ") ? Previous.substr(4) : "";
    } else if (Inside && Line == Close) {
      Inside = false;
      const std::string Where = Name + ":" + std::to_string(Start);
      for (const auto& [Mark, Whole] : {std::pair{"file ", true}, std::pair{"lines of ", false}}) {
        if (Comment.starts_with(Mark)) {
          if (Listings == nullptr) {
            throw std::runtime_error(Where + ": a listing on a page that shows none");
          }
          Listings->push_back({Where, Comment.substr(std::string_view(Mark).size()), Whole, Raw});
        }
      }
      if (Comment.empty()) {
        AddExample(All, Where, Block, Page);
      }
    } else if (Inside) {
      Block.push_back(Page ? FromPage(Line) : ExampleLine{Line, std::nullopt});
      Raw.push_back(Unescaped(Line));
    }
    Previous = Line;
  }
}

// The README's examples: each block fenced as ```console.
std::vector<Example> ReadmeExamples() {
  std::vector<Example> All;
  AddExamples(All, "README.md", "```console", "```", false);
  return All;
}

// Every page's examples: each .EX block but the library page's listings.
std::vector<Example> PageExamples() {
  std::vector<Example> All;
  for (const programs::Program& P : programs::All) {
    AddExamples(All, P.Name + "/" + P.Name + ".1.in", ".EX", ".EE", true);
  }
  std::vector<Listing> Ignored;
  AddExamples(All, LibraryPage, ".EX", ".EE", true, &Ignored);
  return All;
}

std::vector<Listing> LibraryListings() {
  std::vector<Example> Ignored;
  std::vector<Listing> All;
  AddExamples(Ignored, LibraryPage, ".EX", ".EE", true, &All);
  return All;
}

std::string Joined(const std::vector<std::string>& Answers) {
  std::string Text;
  for (const std::string& Answer : Answers) {
    Text += Answer + "\n";
  }
  return Text;
}

class ExampleTest : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleTest, IsWhatTheProgramShows) {
  const Example& E = GetParam();
  SCOPED_TRACE(E.Where);
  const std::string Program = PathOf(E.Program);
  std::string Screen;
  for (const ExampleLine& Line : E.Lines) {
    Screen += Line.Text + "\n";
  }
  if (!E.EndsLine) {
    Screen.pop_back();
  }

  // What the program writes before each answer (Before), and the answers.
  std::vector<std::string> Before;
  std::vector<std::string> Answers;
  std::vector<std::optional<std::string>> TypedOn(E.Lines.size());  // by line
  std::size_t At = 0;                                               // in Screen
  harness::Result Run = harness::RunPiped(Program, "");
  std::string Written;
  // Input that ends while the program waits is error 100.
  while (Run.Status == 100 && Answers.size() < E.Lines.size()) {
    ASSERT_TRUE(Run.Out.starts_with(Written)) << Run.Out;
    const std::string Now = Run.Out.substr(Written.size());
    ASSERT_EQ(Screen.compare(At, Now.size(), Now), 0)
        << "the program writes " << ::testing::PrintToString(Now) << " where the example shows "
        << ::testing::PrintToString(Screen.substr(At));
    const std::size_t LineEnd = Screen.find('\n', At + Now.size());
    ASSERT_NE(LineEnd, std::string::npos);
    Before.push_back(Now);
    Answers.push_back(Screen.substr(At + Now.size(), LineEnd - At - Now.size()));
    TypedOn[static_cast<std::size_t>(
        std::ranges::count(std::string_view(Screen).substr(0, LineEnd), '\n'))] = Answers.back();
    At = LineEnd + 1;
    Written = Run.Out;
    Run = harness::RunPiped(Program, Joined(Answers));
  }
  ASSERT_NE(Run.Status, 100) << "the example ends while the program waits for an answer";
  if (E.Status) {
    EXPECT_EQ(Run.Status, *E.Status);
  }

  // The typing a page marks in bold is the typing found.
  for (std::size_t I = 0; E.Marked && I < E.Lines.size(); ++I) {
    EXPECT_EQ(E.Lines[I].Typed, TypedOn[I]) << "the typing marked in: " << E.Lines[I].Text;
  }

  harness::Terminal Term(Program);
  std::string Expected;
  for (std::size_t I = 0; I < Answers.size(); ++I) {
    Expected += Before[I];
    ASSERT_TRUE(Term.WaitFor(Expected)) << Term.Screen();
    Term.Type(Answers[I] + "\n");
    Expected += Answers[I] + "\n";
  }
  EXPECT_EQ(Term.Finish(), Run.Status);
  EXPECT_EQ(Term.Screen(), Screen);
}

std::string NameOf(const ::testing::TestParamInfo<Example>& Info) {
  return Info.param.Program + "_" + std::to_string(Info.index);
}

INSTANTIATE_TEST_SUITE_P(Readme, ExampleTest, ::testing::ValuesIn(ReadmeExamples()), NameOf);
INSTANTIATE_TEST_SUITE_P(Pages, ExampleTest, ::testing::ValuesIn(PageExamples()), NameOf);

// The library page's code is the example's, which the library test builds
// and runs.
class ListingTest : public ::testing::TestWithParam<Listing> {};

TEST_P(ListingTest, IsTheExamplesFile) {
  const Listing& L = GetParam();
  SCOPED_TRACE(L.Where);
  std::ifstream File(Source + "/" + L.File);
  ASSERT_TRUE(File) << "no file " << L.File;
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(File, Line);) {
    Lines.push_back(Line);
  }
  if (L.Whole) {
    EXPECT_EQ(L.Lines, Lines);
    return;
  }
  // A line of the file, whatever its indent.
  for (const std::string& Line : L.Lines) {
    EXPECT_TRUE(std::ranges::any_of(Lines,
                                    [&](const std::string& Own) {
                                      return Own.ends_with(Line) &&
                                             Own.find_first_not_of(' ') == Own.size() - Line.size();
                                    }))
        << L.File << " has no line " << Line;
  }
}

INSTANTIATE_TEST_SUITE_P(LibraryPage, ListingTest, ::testing::ValuesIn(LibraryListings()),
                         [](const ::testing::TestParamInfo<Listing>& Info) {
                           return std::to_string(Info.index);
                         });

// A document whose examples are no longer found tests nothing.
TEST(Examples, EveryProgramHasOneInTheReadmeAndInItsPage) {
  for (const auto& [Where, All] :
       {std::pair{"README.md", ReadmeExamples()}, std::pair{"its manual page", PageExamples()}}) {
    for (const programs::Program& P : programs::All) {
      bool Found = false;
      for (const Example& E : All) {
        Found = Found || E.Program == P.Name;
      }
      EXPECT_TRUE(Found) << P.Name << " has no example in " << Where;
    }
  }
}

// The documents that describe the programs, which a new program must not
// make false: the user's and the developer's, the ZIP's and every page.
std::vector<std::string> Documents() {
  std::vector<std::string> All{"README.md", "docs/developing.md", "packaging/README.txt.in",
                               "packaging/README-dev.txt.in", LibraryPage};
  for (const programs::Program& P : programs::All) {
    All.push_back(P.Name + "/" + P.Name + ".1.in");
  }
  return All;
}

std::string TextOf(const std::string& Name) {
  std::ifstream File(Source + "/" + Name);
  if (!File) {
    throw std::runtime_error("no document " + Name);
  }
  std::string Text;
  for (std::string Line; std::getline(File, Line);) {
    if (!Line.starts_with(".TH ")) {  // the page's title line: its section and date
      Text += Line + "\n";
    }
  }
  return Text;
}

std::string DocumentName(const ::testing::TestParamInfo<std::string>& Info) {
  std::string Name = Info.param;
  std::ranges::replace_if(
      Name, [](char C) { return std::isalnum(static_cast<unsigned char>(C)) == 0; }, '_');
  return Name;
}

class Prose : public ::testing::TestWithParam<std::string> {};

// A sentence that says how many programs there are is false once one is
// added: "four programs", "the four `.exe` files", "both dialogues".
TEST_P(Prose, CountsNoPrograms) {
  static const std::regex Count(
      R"(\b(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|[0-9]+|both)\s+)"
      R"((?:[^\s.;:]+\s+){0,2}?(programs|dialogues|\S*\.exe\S*\s+files)\b)",
      std::regex::icase);
  std::string Text = TextOf(GetParam());
  std::ranges::replace(Text, '\n', ' ');
  for (auto Match = std::sregex_iterator(Text.begin(), Text.end(), Count);
       Match != std::sregex_iterator(); ++Match) {
    ADD_FAILURE() << GetParam() << " counts the programs: " << Match->str();
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, Prose, ::testing::ValuesIn(Documents()), DocumentName);

// The ZIP's README.txt lists every program (the build writes the list) and
// speaks of them all at once: a paragraph that names two of them describes
// each by name, and leaves the next one out. Its indented lines are
// commands.
TEST(ZipReadme, NamesNoTwoProgramsInAParagraph) {
  std::istringstream Text(TextOf("packaging/README.txt.in"));
  std::vector<std::string> Named;
  int Number = 0;
  for (std::string Line; std::getline(Text, Line);) {
    ++Number;
    if (Line.empty()) {
      Named.clear();
      continue;
    }
    if (Line.starts_with(" ")) {
      continue;
    }
    for (const programs::Program& P : programs::All) {
      if (Line.find(P.Name) != std::string::npos && std::ranges::count(Named, P.Name) == 0) {
        Named.push_back(P.Name);
      }
    }
    EXPECT_LT(Named.size(), 2U) << "README.txt.in:" << Number << " names " << Named[0] << " and "
                                << Named.back();
    if (Named.size() >= 2) {
      Named.clear();
    }
  }
}

// The README's first command needs what it names: cmake runs make, which
// Debian's cmake only recommends.
TEST(Readme, BuildAndStartNamesWhatItNeeds) {
  const std::string Text = TextOf("README.md");
  const std::size_t Start = Text.find("## Build and start\n");
  ASSERT_NE(Start, std::string::npos);
  const std::string Section = Text.substr(Start, Text.find("\n## ", Start + 1) - Start);
  for (const char* Tool : {"`cmake`", "`make`", "`g++`"}) {
    EXPECT_NE(Section.find(Tool), std::string::npos) << "Build and start does not name " << Tool;
  }
}

// The platform's header names every file that defines the platform.
TEST(PlatformHeader, NamesEveryPlatformFile) {
  const std::string Header = TextOf("console/platform.hpp");
  int Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Source + "/console")) {
    const std::string Name = Entry.path().filename().string();
    if (Name.ends_with(".cpp") &&
        TextOf("console/" + Name).find("namespace textdialogue::platform {") != std::string::npos) {
      ++Files;
      EXPECT_NE(Header.find(Name), std::string::npos) << "platform.hpp does not name " << Name;
    }
  }
  EXPECT_GE(Files, 1);
}

// What a command writes to its standard output.
std::string OutputOf(const std::string& Command) {
  std::FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) {
    throw std::runtime_error("cannot run " + Command);
  }
  std::string Text;
  char Buffer[4096];
  for (std::size_t Count = 0; (Count = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) {
    Text.append(Buffer, Count);
  }
  if (pclose(Pipe) != 0) {
    throw std::runtime_error(Command + " failed");
  }
  return Text;
}

// The lines of a rendered page but its title and foot lines (which fill
// the width), bold and underlining dropped, with a plain "-" for the hyphen
// and the minus, a space for a space that does not break, and each run of
// blanks one space.
std::vector<std::string> BodyOf(const std::string& Rendered) {
  std::string Plain;
  for (const char C : Rendered) {
    if (C == '\b') {
      // A character struck over (in UTF-8, of one byte or more): the second
      // one stays.
      while (!Plain.empty() && (static_cast<unsigned char>(Plain.back()) & 0xC0U) == 0x80U) {
        Plain.pop_back();
      }
      if (!Plain.empty()) {
        Plain.pop_back();
      }
    } else {
      Plain += C;
    }
  }
  for (const auto& [Shown, Plainly] :
       {std::pair{"\u2010", "-"}, std::pair{"\u2212", "-"}, std::pair{"\u00a0", " "}}) {
    const std::string_view Mark = Shown;
    for (std::size_t At = 0; (At = Plain.find(Mark, At)) != std::string::npos;) {
      Plain.replace(At, Mark.size(), Plainly);
    }
  }
  std::vector<std::string> Body;
  std::istringstream Lines(Plain);
  for (std::string Line; std::getline(Lines, Line);) {
    std::string Folded;
    std::istringstream Split(Line);
    for (std::string Word; Split >> Word;) {
      Folded += (Folded.empty() ? "" : " ") + Word;
    }
    if (!Body.empty() || !Folded.empty()) {
      Body.push_back(Folded);
    }
  }
  while (!Body.empty() && Body.back().empty()) {
    Body.pop_back();
  }
  if (Body.size() < 2) {
    throw std::runtime_error("a page rendered as nothing: " + Plain);
  }
  return {Body.begin() + 1, Body.end() - 1};
}

// The words of a page's lines, a word broken after a hyphen at a line's
// end joined again.
std::vector<std::string> WordsOf(const std::vector<std::string>& Body) {
  std::vector<std::string> Words;
  bool Joining = false;
  for (const std::string& Line : Body) {
    std::istringstream Split(Line);
    for (std::string Word; Split >> Word; Joining = false) {
      if (Joining) {
        Words.back() += Word;
      } else {
        Words.push_back(Word);
      }
    }
    Joining = !Words.empty() && Words.back().size() > 1 && Words.back().ends_with("-");
  }
  return Words;
}

// The texts a page quotes in a font of their own and that hold a blank (a
// command, a prompt, the report), as rendered: the line's arguments side by
// side, the escapes it uses read.
std::vector<std::string> QuotedTexts(const std::string& Page) {
  static const std::regex FontLine(R"(^\.(B|I|BR|RB|BI|IB|IR|RI) (.*"[^"]* [^"]*".*)$)");
  static const std::vector<std::pair<std::string, std::string>> Escapes{
      {"\\-", "-"}, {"\\ ", " "}, {"\\(lq", "\u201c"}, {"\\(rq", "\u201d"}, {"\\&", ""}};
  std::vector<std::string> All;
  std::istringstream Lines(TextOf(Page));
  bool Filled = true;
  for (std::string Line; std::getline(Lines, Line);) {
    Filled = Line == ".nf" ? false : Line == ".fi" ? true : Filled;
    std::smatch Match;
    if (!Filled || !std::regex_match(Line, Match, FontLine)) {
      continue;
    }
    std::string Text;
    const std::string Arguments = Match[2];
    bool Quoted = false;
    for (std::size_t At = 0; At < Arguments.size(); ++At) {
      if (Arguments[At] == '"') {
        Quoted = !Quoted;
        continue;
      }
      if (Arguments[At] == ' ' && !Quoted) {
        continue;  // between arguments, which are set side by side
      }
      const auto Escape = std::ranges::find_if(Escapes, [&](const auto& E) {
        return Arguments.compare(At, E.first.size(), E.first) == 0;
      });
      if (Escape != Escapes.end()) {
        Text += Escape->second;
        At += Escape->first.size() - 1;
      } else {
        Text += Arguments[At];
      }
    }
    std::string Folded;
    std::istringstream Split(Text);
    for (std::string Word; Split >> Word;) {
      Folded += (Folded.empty() ? "" : " ") + Word;
    }
    All.push_back(Folded);
  }
  return All;
}

struct Renderer {
  std::string Name;
  std::string Command;  // to be followed by the width, then the page

  friend void PrintTo(const Renderer& R, std::ostream* To) { *To << R.Name; }
};

const std::vector<Renderer> Renderers{
    {"man", "groff -t -man -Tutf8 -P-cbou -rLL="},
    {"mandoc", "mandoc -Tutf8 -Owidth="},
};

class Rendering : public ::testing::TestWithParam<std::tuple<std::string, Renderer>> {
 protected:
  // The page's lines rendered Width columns wide.
  [[nodiscard]] std::vector<std::string> Render(int Width) const {
    const auto& [Page, With] = GetParam();
    // The build's values (version, date, the other pages) as one short word.
    return BodyOf(OutputOf("sed 's/@[A-Z_]*@/X/g' " + Source + "/" + Page + " | " + With.Command +
                           std::to_string(Width) + (With.Name == "man" ? "n" : "") +
                           " 2>/dev/null"));
  }

  static constexpr std::array Widths{60, 66, 72, 80, 100};
};

// Rendered at any common width, a page breaks lines only between words (or
// after a hyphen of the text): no word is hyphenated across two lines.
TEST_P(Rendering, BreaksNoWord) {
  const std::string& Page = std::get<0>(GetParam());
  const std::vector<std::string> Whole = WordsOf(Render(1000));
  for (const int Width : Widths) {
    const std::vector<std::string> Words = WordsOf(Render(Width));
    const auto [Got, Wanted] = std::ranges::mismatch(Words, Whole);
    EXPECT_TRUE(Got == Words.end() && Wanted == Whole.end())
        << Page << " at " << Width << " columns shows " << (Got == Words.end() ? "nothing" : *Got)
        << " where it reads " << (Wanted == Whole.end() ? "nothing" : *Wanted);
  }
}

// A command, a prompt or the report that a page quotes stays on one line.
TEST_P(Rendering, KeepsEachQuotedTextOnOneLine) {
  const std::string& Page = std::get<0>(GetParam());
  const std::vector<std::string> Texts = QuotedTexts(Page);
  ASSERT_FALSE(Texts.empty()) << Page << " quotes nothing";
  for (const int Width : Widths) {
    const std::vector<std::string> Body = Render(Width);
    for (const std::string& Text : Texts) {
      EXPECT_TRUE(std::ranges::any_of(
          Body, [&](const std::string& Line) { return Line.find(Text) != std::string::npos; }))
          << Page << " at " << Width << " columns breaks " << Text;
    }
  }
}

std::vector<std::string> Pages() {
  std::vector<std::string> All{LibraryPage};
  for (const programs::Program& P : programs::All) {
    All.push_back(P.Name + "/" + P.Name + ".1.in");
  }
  return All;
}

INSTANTIATE_TEST_SUITE_P(Pages, Rendering,
                         ::testing::Combine(::testing::ValuesIn(Pages()),
                                            ::testing::ValuesIn(Renderers)),
                         [](const auto& Info) {
                           std::string Name = std::get<0>(Info.param);
                           Name = Name.substr(Name.rfind('/') + 1);
                           Name = Name.substr(0, Name.find('.'));
                           return Name + "_" + std::get<1>(Info.param).Name;
                         });

}  // namespace
