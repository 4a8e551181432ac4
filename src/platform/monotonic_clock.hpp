// The clock that paces the recorder's sync lines and watching: std::chrono::steady_clock,
// except in the browser build, where libc++'s steady_clock reports a failure of the system
// clock (which cannot happen there) as a std::system_error, and that brings the error texts
// and printf into the page's program.
#pragma once

#include <chrono>

#if defined(__EMSCRIPTEN__)
#include <ctime>
#endif

namespace platform {

#if defined(__EMSCRIPTEN__)
struct MonotonicClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};
#else
using MonotonicClock = std::chrono::steady_clock;
#endif

}  // namespace platform
