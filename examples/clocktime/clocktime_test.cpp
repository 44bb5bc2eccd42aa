// SPDX-License-Identifier: MIT
// Runs the dialogue over files in place of the terminal, with an end
// handler that returns to the test instead of ending the process.
#include "clocktime.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <textdialogue/console.hpp>

namespace {

// What WriteLineEnd() writes.
#ifdef _WIN32
const std::string LineEnd = "\r\n";
#else
const std::string LineEnd = "\n";
#endif

struct Ended {
  int Status;
};

// Runs the dialogue on Answers; its exit status and all it wrote.
int Run(const std::string& Answers, std::string& Written) {
  std::FILE* In = std::tmpfile();
  std::FILE* Out = std::tmpfile();
  std::fputs(Answers.c_str(), In);
  std::rewind(In);
  textdialogue::SetEndHandler([](int Status) { throw Ended{Status}; });
  int Status = 0;
  try {
    // Close() closes the output it was given: it gets a copy.
    textdialogue::Open(fileno(In), dup(fileno(Out)), fileno(Out));
    TellTime();
    Status = textdialogue::Close();
  } catch (const Ended& End) {
    Status = End.Status;
  }
  std::rewind(Out);
  Written.clear();
  for (int C = std::fgetc(Out); C != EOF; C = std::fgetc(Out)) {
    Written += static_cast<char>(C);
  }
  std::fclose(In);
  std::fclose(Out);
  return Status;
}

}  // namespace

int main() {
  const std::string Prompt = "Minutes since midnight? ";
  const std::string Refusal = "That is not a number." + LineEnd;
  std::string Written;
  int Failures = 0;
  if (Run("1500\n615\n", Written) != 0 || Written != Prompt + Prompt + "It is 10:15." + LineEnd) {
    std::printf("a time asked again: %s\n", Written.c_str());
    ++Failures;
  }
  if (Run("ten\n615\n", Written) != 0 ||
      Written != Prompt + Refusal + Prompt + "It is 10:15." + LineEnd) {
    std::printf("a bad answer: %s\n", Written.c_str());
    ++Failures;
  }
  if (Run("ten\n", Written) != 100 ||
      Written.rfind(Prompt + Refusal + Prompt + "Runtime error 100 at ", 0) != 0) {
    std::printf("no answer: %s\n", Written.c_str());
    ++Failures;
  }
  return Failures == 0 ? 0 : 1;
}
