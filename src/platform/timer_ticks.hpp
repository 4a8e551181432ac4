// The PC's timer tick, which the BIOS counts from midnight and DOS turns into the time of day:
// 1,193,180 / 65,536 ticks a second, 1,573,040 (1800B0h) in a day.
//
// Only the arithmetic of where ticks fall sits here, below the console, because two layers
// need it: the console's clock and idle count ticks, and the recording platform keeps each
// clock reading at the start of its tick (the console sees the same, and a recording then
// holds 18.2 clock lines a second, not one per read). What the console makes of the ticks,
// DOS's time of day, stays in the console; the platform interface itself takes times of day.
#pragma once

#include <cstdint>

#include "platform/platform.hpp"

namespace platform {

inline constexpr std::int64_t kTicksPerDay = 1'573'040;

// The tick that a time of day (0 to kMicrosecondsPerDay - 1) lies in.
constexpr std::int64_t tick_of(std::int64_t time_of_day_us) {
  return time_of_day_us * kTicksPerDay / kMicrosecondsPerDay;
}

// The first microsecond of a tick: the smallest time of day that lies in it. Tick kTicksPerDay
// starts at kMicrosecondsPerDay, the next midnight.
constexpr std::int64_t first_us_of_tick(std::int64_t tick) {
  return (tick * kMicrosecondsPerDay + kTicksPerDay - 1) / kTicksPerDay;
}

// The time of day at the start of the tick that `time_of_day_us` lies in.
constexpr std::int64_t start_of_tick(std::int64_t time_of_day_us) {
  return first_us_of_tick(tick_of(time_of_day_us));
}

static_assert(tick_of(kMicrosecondsPerDay - 1) == kTicksPerDay - 1);
static_assert(first_us_of_tick(kTicksPerDay) == kMicrosecondsPerDay);

}  // namespace platform
