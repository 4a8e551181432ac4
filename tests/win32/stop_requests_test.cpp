// The console's stop requests on Windows: Ctrl+C, while a StopSignals lives, is caught as a stop
// of the run in the window (and does not end the process). Ctrl+Break goes the same way, but
// Wine cannot make one (GenerateConsoleCtrlEvent refuses it there).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/sdl/stop_signals.hpp"
#include "support/waiting.hpp"

namespace {

// The handler under the program's: a request that the program lets through comes here (and
// not to Windows' own, which would end the test).
std::atomic<bool> fell_through{false};
BOOL WINAPI note_fall_through(DWORD) {
  fell_through.store(true);
  return TRUE;
}

// Waits until a request has come to `signals` or through to note_fall_through; whether
// `signals` caught it. The console's handlers run on a thread of their own, so the request
// arrives a moment after it is made.
bool caught(const platform::sdl::StopSignals& signals) {
  testing_support::until_done([&] { return signals.caught() || fell_through.load(); });
  return signals.caught() && !fell_through.load();
}

TEST(StopRequests, CtrlCOfTheConsoleStopsTheRun) {
  // A console of the test's own, to which the requests go.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(SetConsoleCtrlHandler(note_fall_through, TRUE));
  // Twice: a second run catches them afresh.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const platform::sdl::StopSignals signals;
    EXPECT_FALSE(signals.caught()) << "nothing asked yet";
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_TRUE(caught(signals));
    fell_through.store(false);
  }
  SetConsoleCtrlHandler(note_fall_through, FALSE);
  FreeConsole();
}

}  // namespace
