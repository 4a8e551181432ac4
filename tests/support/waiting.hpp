// Test helper: waiting for what another thread, process or server brings about, up to a limit
// that only a fault reaches.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Far beyond what the slowest of the waits needs on a loaded machine.
inline constexpr std::chrono::milliseconds kGenerousLimit = std::chrono::seconds(20);

// True once `done()` holds, false after `limit`. Between two looks `pause(left)` waits for the
// next chance of a change, at most for the time `left`.
template <typename Done, typename Pause>
bool until_done(const Done& done, const Pause& pause,
                std::chrono::milliseconds limit = kGenerousLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pause(left);
  }
}

// The same, looked at again every millisecond: for what another thread changes.
template <typename Done>
bool until_done(const Done& done) {
  return until_done(done, [](std::chrono::milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

}  // namespace testing_support
