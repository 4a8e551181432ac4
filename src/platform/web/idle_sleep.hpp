// How long the page may leave the program asleep when it idles: until the time of day reaches
// the console's wake-up time, at most about a second, never across midnight unnoticed.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace platform::web {

// A sleep with no time limit still wakes once a second, so that the program notices a clock
// that jumped and the page keeps a steady heartbeat.
inline constexpr std::int64_t kLongestSleepMs = 1000;

// Whole milliseconds from `now_us` to `wake_at_us`, rounded up so that the program wakes at or
// after the moment; 0 when the moment has come. All are times of day: `read_us` is the one the
// program last read, which `wake_at_us` (1 to kMicrosecondsPerDay) lies after; a `now_us`
// before it means that midnight has passed since.
constexpr std::int64_t idle_sleep_ms(std::optional<std::int64_t> wake_at_us, std::int64_t read_us,
                                     std::int64_t now_us) {
  if (!wake_at_us) return kLongestSleepMs;
  std::int64_t until_us = *wake_at_us - now_us;
  if (now_us < read_us) until_us -= kMicrosecondsPerDay;
  if (until_us <= 0) return 0;
  const std::int64_t ms = (until_us + 999) / 1000;
  return ms < kLongestSleepMs ? ms : kLongestSleepMs;
}

}  // namespace platform::web
