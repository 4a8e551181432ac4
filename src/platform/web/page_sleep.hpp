// How long the page may leave the program asleep when it idles: until the time of day reaches
// the console's wake-up time, at most about a second, never across midnight unnoticed.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/idle_sleep.hpp"
#include "platform/platform.hpp"

namespace platform::web {

// A sleep with no time limit still wakes once a second, so that the program notices a clock
// that jumped and the page keeps a steady heartbeat.
inline constexpr std::int64_t kLongestSleepMs = 1000;

// Whole milliseconds from `now_us` to `wake_at_us` (times of day, as idle_sleep_us takes
// them), rounded up so that the program wakes at or after the moment; 0 when the moment has
// come.
constexpr std::int64_t page_sleep_ms(std::optional<std::int64_t> wake_at_us, std::int64_t now_us) {
  if (!wake_at_us) return kLongestSleepMs;
  const std::int64_t until_us = idle_sleep_us(*wake_at_us, now_us, kLongestSleepMs * 1000);
  return until_us <= 0 ? 0 : (until_us + 999) / 1000;
}

}  // namespace platform::web
