// SPDX-License-Identifier: MIT
// The Windows programs' error box, on a virtual display: shown while the
// program waits, answered with Return, and only when a person is at the
// console. (Without a display the report is on the console: the terminal
// tests show that, as the harness gives wine no display.)
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>

#include "display.hpp"
#include "harness.hpp"
#include "programs.hpp"
#include "texts.hpp"

namespace {

using namespace std::chrono_literals;

// Waits until the program has ended on its own; fails as soon as an error box
// shows instead (and answers it, so that the program ends).
template <typename Ended>
void ExpectNoBox(const display::VirtualDisplay& Display, Ended EndedAlready) {
  const auto Deadline = std::chrono::steady_clock::now() + 30s;
  while (!EndedAlready() && std::chrono::steady_clock::now() < Deadline) {
    if (const std::string Box = Display.FindWindow("Error"); !Box.empty()) {
      ADD_FAILURE() << "an error box was shown";
      Display.PressReturn(Box);
      return;
    }
  }
}

const std::string& Prompt = texts::TemperaturePrompt;

TEST(ErrorBox, ShowsTheReportAndWaitsUntilClosed) {
  display::VirtualDisplay Display;
  ASSERT_FALSE(Display.Name.empty()) << "Xvfb did not start";
  // The program starts once wine's services and desktop are up: before,
  // its box could fail at once (the report then went to the console).
  const auto Helper = display::ReadyDriver(Display);
  harness::Terminal Term(programs::Path("sportpick"), harness::OnTerminal::Both, Display.Name);
  ASSERT_TRUE(Term.WaitFor(Prompt));
  // wine's console, still setting up the terminal when the prompt shows, can
  // drop a key typed at once: the first key is typed again until it echoes.
  bool Echoed = false;
  for (int Try = 0; Try < 5 && !Echoed; ++Try) {
    Term.Type("w");
    Echoed = Term.WaitFor(Prompt + "w", std::chrono::seconds(10));
  }
  ASSERT_TRUE(Echoed) << Term.Screen();
  Term.Type("arm\n");
  ASSERT_TRUE(Term.WaitFor(Prompt + "warm\n", std::chrono::seconds(30))) << Term.Screen();

  // The terminal is read meanwhile, so that wine's console never blocks on
  // a full one.
  std::string Box;
  const auto Deadline = std::chrono::steady_clock::now() + 60s;
  while (Box.empty() && std::chrono::steady_clock::now() < Deadline) {
    Box = Display.FindWindow("Error");
    Term.ReadFor(100ms);
  }
  ASSERT_FALSE(Box.empty()) << Term.Screen();
  EXPECT_EQ(Term.Finish(0ms), -1) << "ended before the box was closed";
  // The report, whole and nothing after it.
  // The helper ends before the program does: wine's services, which hold
  // on to the terminal, end with the last program.
  const std::string Parts = display::Driver(Display).Box();
  EXPECT_TRUE(display::IsBoxOf(Parts, 106)) << ::testing::PrintToString(Parts);
  Display.PressReturn(Box);
  EXPECT_EQ(Term.Finish(std::chrono::seconds(30)), 106);
  EXPECT_EQ(Term.Screen(), Prompt + "warm\n");  // the report is in the box alone
}

// With no person at the console the report goes to standard error; a box
// would wait for nobody. (Each stream alone: window_test.)
TEST(ErrorBox, NoBoxWithAllStreamsRedirected) {
  const display::VirtualDisplay Display;
  ASSERT_FALSE(Display.Name.empty()) << "Xvfb did not start";
  harness::Options How;
  How.Feed = {{"warm\n"}};
  How.Display = Display.Name;
  How.Limit = 40s;
  auto Run = std::async(std::launch::async,
                        [&How] { return harness::RunPiped(programs::Path("sportpick"), How); });
  ExpectNoBox(Display, [&Run] { return Run.wait_for(20ms) == std::future_status::ready; });
  const auto Got = Run.get();
  EXPECT_EQ(Got.Status, 106);
  EXPECT_TRUE(std::regex_match(Got.Err, programs::Report)) << Got.Err;
}

}  // namespace
