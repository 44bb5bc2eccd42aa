// SPDX-License-Identifier: MIT
// A small JSON reader for the tests' data files (tests/families/): objects,
// arrays, strings, integers, true, false and null. A file that is not JSON,
// or lacks what a test asks of it, stops the test with the file and the
// place, never with a guess.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

// Turns JSON text into a tree of values that tests then query by kind and member name. A
// recursive-descent reader moves one cursor through the text, and each value it builds carries the
// file, line and column where it starts. That place goes into the exception when a getter meets
// another kind or a member is absent, so a wrong data file is reported at the spot to mend even
// long after reading. Arrays and objects own their children, and the getters hand out references
// into the tree, so the root must outlive whatever was looked up in it.
class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  // Holds null, the variant's first alternative, with an empty place.
  Value() = default;
  using Kinds = std::variant<std::nullptr_t, bool, long long, std::string, Array, Object>;
  Value(std::string At, Kinds Of) : Where(std::move(At)), Data(std::move(Of)) {}

  // Each throws, naming the value's place, when the value is of another kind.
  [[nodiscard]] const std::string& String() const { return As<std::string>("a string"); }
  [[nodiscard]] long long Integer() const { return As<long long>("an integer"); }
  [[nodiscard]] const Array& Items() const { return As<Array>("an array"); }
  [[nodiscard]] const Object& Members() const { return As<Object>("an object"); }

  // The member Name, which must be there.
  [[nodiscard]] const Value& operator[](std::string_view Name) const {
    // A value that is no object throws here, before the lookup. The map's transparent comparison
    // lets find take the string_view without building a string.
    const Object& All = Members();
    const auto Found = All.find(Name);
    if (Found == All.end()) {
      throw std::invalid_argument(Where + ": no member \"" + std::string(Name) + "\"");
    }
    return Found->second;
  }
  // Answers false only for an object without the member; on another kind it throws, as Members
  // does.
  [[nodiscard]] bool Has(std::string_view Name) const { return Members().contains(Name); }

  // The array of strings it is.
  [[nodiscard]] std::vector<std::string> Strings() const {
    std::vector<std::string> All;
    for (const Value& Item : Items()) {
      All.push_back(Item.String());
    }
    return All;
  }

  // file:line:column of the value, for messages.
  std::string Where;

 private:
  template <typename Kind>
  const Kind& As(const char* What) const {
    // get_if gives a null pointer on another kind, so the mismatch ends in a message with the
    // place instead of std::bad_variant_access.
    if (const Kind* Got = std::get_if<Kind>(&Data)) {
      return *Got;
    }
    throw std::invalid_argument(Where + ": not " + What);
  }

  Kinds Data;
};

namespace detail {

// One pass over one text: At only moves forward, so Document is good for a single call. Each
// parsing method leaves At just past what it took.
class Reader {
 public:
  Reader(std::string Name, std::string Read) : File(std::move(Name)), Text(std::move(Read)) {}

  Value Document() {
    Value Top = Next();
    Blanks();
    if (At < Text.size()) {
      Fail("more after the value");
    }
    return Top;
  }

 private:
  // Reports where the cursor stands now, which may be past the cause: for {"a":1,"a":2} the second
  // member is reported at column 13, after its value.
  [[noreturn]] void Fail(const std::string& What) const {
    throw std::invalid_argument(Place() + ": " + What);
  }
  // Counts from the start of the text on each call, with lines and columns from 1 and columns in
  // bytes, so a two-byte UTF-8 character moves the column by two.
  [[nodiscard]] std::string Place() const {
    std::size_t Line = 1;
    std::size_t Column = 1;
    for (std::size_t I = 0; I < At && I < Text.size(); ++I) {
      if (Text[I] == '\n') {
        ++Line;
        Column = 1;
      } else {
        ++Column;
      }
    }
    return File + ":" + std::to_string(Line) + ":" + std::to_string(Column);
  }
  void Blanks() {
    while (At < Text.size() &&
           (Text[At] == ' ' || Text[At] == '\n' || Text[At] == '\r' || Text[At] == '\t')) {
      ++At;
    }
  }
  // Blanks are skipped even when C is not there, so the cursor may move although the answer is
  // false.
  bool Take(char C) {
    Blanks();
    if (At < Text.size() && Text[At] == C) {
      ++At;
      return true;
    }
    return false;
  }
  void Expect(char C) {
    if (!Take(C)) {
      Fail(std::string("expected '") + C + "'");
    }
  }
  // Matches a prefix only: in "truex" it takes "true", and the caller then fails on the "x".
  bool Word(std::string_view W) {
    if (Text.compare(At, W.size(), W) == 0) {
      At += W.size();
      return true;
    }
    return false;
  }

  Value Next() {
    Blanks();
    // Taken after the blanks and before anything is consumed, so it is the value's first
    // character, not its end.
    const std::string Here = Place();
    if (At >= Text.size()) {
      Fail("the text ends where a value was due");
    }
    const char C = Text[At];
    if (C == '{') {
      ++At;
      Object Members;
      if (!Take('}')) {
        do {
          Blanks();
          std::string Name = Quoted();
          Expect(':');
          // emplace keeps the first member of a name and returns false for a repeat, which is
          // refused rather than silently dropped.
          if (!Members.emplace(Name, Next()).second) {
            Fail("a second member \"" + Name + "\"");
          }
        } while (Take(','));
        Expect('}');
      }
      return {Here, std::move(Members)};
    }
    if (C == '[') {
      ++At;
      Array Items;
      if (!Take(']')) {
        do {
          // Recurses once per nesting level. After a comma a value must follow, so [1,] fails with
          // "not a value".
          Items.push_back(Next());
        } while (Take(','));
        Expect(']');
      }
      return {Here, std::move(Items)};
    }
    if (C == '"') {
      return {Here, Quoted()};
    }
    if (Word("true")) {
      return {Here, true};
    }
    if (Word("false")) {
      return {Here, false};
    }
    if (Word("null")) {
      return {Here, nullptr};
    }
    return {Here, Number()};
  }

  long long Number() {
    const std::size_t Start = At;
    if (At < Text.size() && Text[At] == '-') {
      ++At;
    }
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') {
      ++At;
    }
    // No digit was taken: either nothing matched at all or only a minus sign. The first test also
    // keeps At - 1 from being evaluated at the start of the text.
    if (At == Start || Text[At - 1] == '-') {
      Fail("not a value");
    }
    // Without this, 1.5 would be read as 1 and the failure would come later, as a complaint about
    // the leftover ".5".
    if (At < Text.size() && (Text[At] == '.' || Text[At] == 'e' || Text[At] == 'E')) {
      Fail("only whole numbers are read");
    }
    return std::stoll(Text.substr(Start, At - Start));
  }

  std::string Quoted() {
    if (At >= Text.size() || Text[At] != '"') {
      Fail("expected a string");
    }
    ++At;
    std::string Got;
    while (true) {
      if (At >= Text.size()) {
        Fail("the string does not end");
      }
      const char C = Text[At++];
      if (C == '"') {
        return Got;
      }
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // taken for control characters.
      if (static_cast<unsigned char>(C) < 0x20) {
        Fail("a control character in a string: write it as an escape");
      }
      if (C != '\\') {
        Got += C;
        continue;
      }
      if (At >= Text.size()) {
        Fail("the string does not end");
      }
      switch (const char E = Text[At++]) {
        case '"':
        case '\\':
        case '/':
          Got += E;
          break;
        case 'b':
          Got += '\b';
          break;
        case 'f':
          Got += '\f';
          break;
        case 'n':
          Got += '\n';
          break;
        case 'r':
          Got += '\r';
          break;
        case 't':
          Got += '\t';
          break;
        case 'u':
          Utf8(Hex(), Got);
          break;
        default:
          Fail(std::string("an unknown escape \\") + E);
      }
    }
  }

  unsigned Hex() {
    // Checked before the loop, which reads four characters without looking at the end again.
    if (At + 4 > Text.size()) {
      Fail("\\u wants four hex digits");
    }
    unsigned Code = 0;
    for (int I = 0; I < 4; ++I) {
      const char D = Text[At++];
      Code *= 16;
      if (D >= '0' && D <= '9') {
        Code += static_cast<unsigned>(D - '0');
      } else if (D >= 'a' && D <= 'f') {
        Code += static_cast<unsigned>(D - 'a' + 10);
      } else if (D >= 'A' && D <= 'F') {
        Code += static_cast<unsigned>(D - 'A' + 10);
      } else {
        Fail("\\u wants four hex digits");
      }
    }
    return Code;
  }

  // Surrogate pairs are not needed by the data and are refused.
  void Utf8(unsigned Code, std::string& To) const {
    if (Code >= 0xD800 && Code <= 0xDFFF) {
      Fail("a surrogate in \\u");
    }
    // Four hex digits reach at most 0xFFFF, so three bytes are enough. For example, 00E9 becomes
    // C3 A9 and 20AC becomes E2 82 AC.
    if (Code < 0x80) {
      To += static_cast<char>(Code);
    } else if (Code < 0x800) {
      To += static_cast<char>(0xC0 | (Code >> 6));
      To += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      To += static_cast<char>(0xE0 | (Code >> 12));
      To += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      To += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }

  std::string File;
  std::string Text;
  std::size_t At = 0;
};

}  // namespace detail

// The one value of Text; Name is how messages name where it is from.
inline Value Read(std::string Text, std::string Name) {
  // Reader takes the name first and the text second, the reverse of this function; both are
  // strings, so a swap would still compile.
  return detail::Reader(std::move(Name), std::move(Text)).Document();
}

// The file's one value; Name is how messages name the file.
inline Value ReadFile(const std::string& Path, const std::string& Name) {
  // Path is only opened, while Name is what messages show. An empty file passes this check and
  // fails in the reader at 1:1.
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    throw std::invalid_argument(Name + " is missing");
  }
  std::ostringstream Text;
  Text << In.rdbuf();
  return Read(Text.str(), Name);
}

}  // namespace json
