// Watching a recording: its pictures shown on the platform the program runs on, at the pace
// the recorded clock gives, with the watcher's keys and a title that says what is watched.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/monotonic_clock.hpp"
#include "platform/platform.hpp"
#include "platform/record/playback.hpp"

namespace platform::record {

// Playback four times as fast, while → has switched it on.
inline constexpr int kFasterRate = 4;

class Watcher : public Viewer {
 public:
  using Clock = MonotonicClock;
  // Where the watcher reads the time that paces the playback: the monotonic clock, or a test's.
  using ClockReading = std::function<Clock::time_point()>;

  // Shows on `shown_on`, whose keys are the watcher's: Space pauses and resumes, → switches
  // between the recorded pace and four times as fast, Esc stops. `name` is what the title
  // calls the recording.
  Watcher(Platform& shown_on, std::string name, ClockReading now = Clock::now);

  // Waits until `at_us` of playback is due. A stop (Esc, or the platform's own: a closed
  // window) throws ProgramExit{0} out of it.
  void reach(std::int64_t at_us) override;
  void show(const Pixels& screen, std::int64_t at_us) override;
  void bell(std::int64_t) override { shown_on_.bell(); }
  // The watcher's keys and the platform's stop, between the reads of a long stretch.
  void look() override;

  // At the end: `title` in the title bar, the last picture standing until a key or a stop.
  void wait_for_key(const std::string& title);
  // The watcher stopped the playback (Esc, or the platform stopped it).
  bool stopped() const { return stopped_; }

 private:
  // Takes the watcher's keys that arrived.
  void take_keys();
  // Sleeps until `deadline` at most, or until a key arrives.
  void sleep_until(Clock::time_point deadline);
  // The playback time that is due at `now`.
  std::int64_t due_at(Clock::time_point now) const;
  // From now on at `rate`, or paused.
  void change_pace(int rate, bool paused);
  void show_title();

  Platform& shown_on_;
  std::string name_;
  ClockReading now_;
  Pixels picture_{};
  // The playback time due at anchor_time_, and how fast it moves on from there.
  Clock::time_point anchor_time_;
  std::int64_t anchor_us_ = 0;
  std::int64_t reached_us_ = 0;  // the latest playback time the program has waited for
  int rate_ = 1;
  bool paused_ = false;
  bool stopped_ = false;
};

}  // namespace platform::record
