// How long the browser platform lets the program sleep when it idles.
#include <gtest/gtest.h>

#include "platform/web/idle_sleep.hpp"

namespace {

using platform::kMicrosecondsPerDay;
using platform::web::idle_sleep_ms;
using platform::web::kLongestSleepMs;

// Checks idle_sleep_ms against a table of wake-up and clock times in microseconds, with the sleep
// expected in milliseconds: rounded up, 0 once the moment has come, and kLongestSleepMs for a far
// wake-up or none.
TEST(IdleSleep, UntilTheWakeUpRoundedUpAndAtMostASecond) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> wake_at_us;
    std::int64_t now_us, ms;
  };
  const std::int64_t noon = kMicrosecondsPerDay / 2;
  // The last two rows share a wake-up at the day's end: 10 ms before it the sleep is 10, but with
  // the clock at 3'000, already in the new day, it is 0 and not the longest sleep.
  const Case cases[] = {
      {"no time limit", std::nullopt, noon, kLongestSleepMs},
      {"the next tick, 54.9 ms away", noon + 54'925, noon, 55},
      {"a part of a millisecond is a whole one", noon + 1, noon, 1},
      {"exactly on the millisecond", noon + 7'000, noon + 2'000, 5},
      {"the moment has come", noon + 5'000, noon + 5'000, 0},
      {"the moment has passed", noon + 5'000, noon + 9'000, 0},
      {"a far wake-up waits a second at most", noon + 10'000'000, noon, kLongestSleepMs},
      {"midnight ahead", kMicrosecondsPerDay, kMicrosecondsPerDay - 10'000, 10},
      {"midnight passed since the read", kMicrosecondsPerDay, 3'000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idle_sleep_ms(c.wake_at_us, c.now_us), c.ms) << c.what;
  }
}

}  // namespace
