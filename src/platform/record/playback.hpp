// A replay played back in time: each picture of the recorded run, at the moment of the
// recorded clock at which the player saw it, with long waits for a key cut short. Watching in
// the window and the animated GIF both show a recording through it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace platform::record {

// A still stretch (a wait for a key, or a clock that jumped forward) is shown at most this
// long: the title screen left standing for minutes takes two seconds.
inline constexpr std::int64_t kLongestStillUs = 2'000'000;
// A wait for a key whose length the recording does not tell: the menus and the speed prompt
// read no clock, so of several waits between two clock reads only the time of all of them
// together is known. Each but the last lasts this long.
inline constexpr std::int64_t kUnmeasuredWaitUs = 1'000'000;

// What a playback is shown on. Times are microseconds of playback since the start.
class Viewer {
 public:
  virtual ~Viewer() = default;
  // The playback reached `at_us` (a clock read that returned a new time): nothing of the run
  // after this point may be seen before then.
  virtual void reach(std::int64_t at_us) = 0;
  // From `at_us` on the player saw `screen`. Called in the order of the run, with times that
  // never fall; reach(at_us) is called before it.
  virtual void show(const Pixels& screen, std::int64_t at_us) = 0;
  // The bell sounded at `at_us`.
  virtual void bell(std::int64_t at_us) { (void)at_us; }
  // Called every kReadsBetweenLooks reads: a long stretch of reads without a clock read (which
  // a forged recording can hold) leaves the viewer responsive to its own keys and stops.
  virtual void look() {}
};

inline constexpr std::uint64_t kReadsBetweenLooks = 1 << 16;

// Between the console and a replaying platform: passes every call through, and tells the
// viewer when the pictures and beeps of the run happened.
class PlaybackPlatform : public Platform {
 public:
  PlaybackPlatform(Platform& replay, Viewer& viewer) : replay_(replay), viewer_(viewer) {}

  void attach_screen(const Pixels& pixels) override;
  void begin_screen_write() override { replay_.begin_screen_write(); }
  void end_screen_write() override;
  void restore_screen() override { replay_.restore_screen(); }
  std::optional<KeyPair> take_key() override;
  void discard_keys() override { replay_.discard_keys(); }
  std::uint64_t key_downs() override;
  std::uint64_t key_downs_at_start() override;
  std::int64_t time_of_day_us() override;
  // A wait with no time limit is a wait for a key: its length is cut to kLongestStillUs.
  void idle(std::optional<std::int64_t> wake_at_us) override;
  void bell() override;

  // After the run: the screen as it was at the last read, shown if it was not yet.
  void finish(const Pixels& last_screen);
  // The playback time of the last read.
  std::int64_t now_us() const { return now_us_; }

 private:
  // Every read begins here: a picture drawn since the last read is shown, when its time is
  // known.
  void start_read();
  // A read returned something new: a wait for a key, if there was one, is over.
  void new_answer() { in_wait_ = false; }
  // A key-down count read: a count other than the last one is a new answer.
  std::uint64_t counted(std::uint64_t count);
  void show_pending();

  Platform& replay_;
  Viewer& viewer_;
  const Pixels* screen_ = nullptr;
  bool changed_ = false;  // drawn on since the last read
  bool pending_ = false;  // a picture waits for its time to be known
  std::int64_t now_us_ = 0;
  std::optional<std::int64_t> last_clock_;  // the time of day the last clock read returned
  std::uint64_t last_count_ = 0;
  bool in_wait_ = false;
  int waits_since_clock_ = 0;    // waits for a key since the last clock read
  std::int64_t guessed_us_ = 0;  // what the unmeasured ones among them were given
  int pending_bells_ = 0;        // beeps that wait, with the picture, for their time
  std::uint64_t reads_since_look_ = 0;
};

// How far the recorded time of day moved from `from_us` to `to_us`: across midnight forwards,
// and nothing when the clock was set back.
std::int64_t clock_advance_us(std::int64_t from_us, std::int64_t to_us);

}  // namespace platform::record
