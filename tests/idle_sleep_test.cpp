// How long an idle sleeps: the shared arithmetic of a sleep until a time of day, and the page's
// sleep in whole milliseconds over it.
#include "platform/idle_sleep.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/web/page_sleep.hpp"

namespace {

using platform::kMicrosecondsPerDay;
using platform::web::kLongestSleepMs;
using platform::web::page_sleep_ms;

TEST(IdleSleep, SleepsUntilTheMomentAcrossMidnightAndNoLongerThanTheLimit) {
  struct Case {
    std::int64_t wake_at_us, now_us, longest_us, sleep_us;
  };
  const Case cases[] = {
      {1'000'000, 945'000, 1'000'000, 55'000},
      {1'000'000, 1'000'000, 1'000'000, 0},     // the moment has come
      {1'000'000, 1'000'400, 1'000'000, -400},  // and passed
      {kMicrosecondsPerDay, kMicrosecondsPerDay - 30'000, 1'000'000, 30'000},  // midnight
      {kMicrosecondsPerDay, 20'000, 1'000'000, -20'000},          // midnight, seen after it
      {40'000, kMicrosecondsPerDay - 15'000, 1'000'000, 55'000},  // the first tick of the day
      {5'000'000, 1'000'000, 1'000'000, 1'000'000},  // a clock set back: a second at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wake_at_us << " at " << c.now_us);
    EXPECT_EQ(platform::idle_sleep_us(c.wake_at_us, c.now_us, c.longest_us), c.sleep_us);
  }
}

TEST(PageSleep, UntilTheWakeUpRoundedUpAndAtMostASecond) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> wake_at_us;
    std::int64_t now_us, ms;
  };
  const std::int64_t noon = kMicrosecondsPerDay / 2;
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
    EXPECT_EQ(page_sleep_ms(c.wake_at_us, c.now_us), c.ms) << c.what;
  }
}

}  // namespace
