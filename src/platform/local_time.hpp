// The local time of the system's time zone, daylight saving time included.
#pragma once

#include <ctime>
#include <optional>

namespace platform {

// `when` as local calendar time; false when the system cannot say.
bool local_time(std::time_t when, std::tm& local);
// How many seconds local time at `when` is ahead of UTC; nothing when the system cannot say.
std::optional<long> utc_offset_s(std::time_t when);

}  // namespace platform
