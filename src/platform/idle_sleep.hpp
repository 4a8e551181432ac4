// How long a platform's idle sleeps when the console waits for a time of day: until that time,
// across midnight, and never longer than a limit.
#pragma once

#include <cstdint>

#include "platform/platform.hpp"

namespace platform {

// How long an idle that waits for the time of day `wake_at_us` sleeps when it is `now_us`, at
// most `longest_us`; zero or less when that time has come. Both times are of the day, and the
// console asks for a moment at most a tick ahead: a wake-up time just after midnight seen just
// before it lies ahead, one just before midnight seen just after it has passed. A clock set
// back still sleeps no longer than the limit.
constexpr std::int64_t idle_sleep_us(std::int64_t wake_at_us, std::int64_t now_us,
                                     std::int64_t longest_us) {
  std::int64_t ahead = wake_at_us - now_us;
  if (ahead > kMicrosecondsPerDay / 2) ahead -= kMicrosecondsPerDay;
  if (ahead < -kMicrosecondsPerDay / 2) ahead += kMicrosecondsPerDay;
  return ahead < longest_us ? ahead : longest_us;
}

}  // namespace platform
