// When each picture of a replayed run was seen: the recorded clock, with waits cut short.
#include "platform/record/playback.hpp"

#include <algorithm>

namespace platform::record {

std::int64_t clock_advance_us(std::int64_t from_us, std::int64_t to_us) {
  if (to_us >= from_us) return to_us - from_us;
  // Back by more than half a day: midnight came. Less: the clock was set back.
  if (from_us - to_us > kMicrosecondsPerDay / 2) return to_us + kMicrosecondsPerDay - from_us;
  return 0;
}

void PlaybackPlatform::attach_screen(const Pixels& pixels) {
  screen_ = &pixels;
  changed_ = true;
  replay_.attach_screen(pixels);
}

void PlaybackPlatform::end_screen_write() {
  changed_ = true;
  replay_.end_screen_write();
}

void PlaybackPlatform::start_read() {
  if (++reads_since_look_ >= kReadsBetweenLooks) {
    reads_since_look_ = 0;
    viewer_.look();
  }
  if (!changed_ || screen_ == nullptr) return;
  changed_ = false;
  // Drawn after a wait for a key whose end the recording does not tell: the picture waits
  // until the next clock read or wait says when it came.
  if (waits_since_clock_ > 0) {
    pending_ = true;
    return;
  }
  viewer_.show(*screen_, now_us_);
}

void PlaybackPlatform::show_pending() {
  if (pending_ && screen_ != nullptr) {
    pending_ = false;
    viewer_.show(*screen_, now_us_);
  }
  for (; pending_bells_ > 0; --pending_bells_) viewer_.bell(now_us_);
}

std::optional<KeyPair> PlaybackPlatform::take_key() {
  start_read();
  const auto pair = replay_.take_key();
  if (pair) new_answer();
  return pair;
}

std::uint64_t PlaybackPlatform::counted(std::uint64_t count) {
  if (count != last_count_) {
    last_count_ = count;
    new_answer();
  }
  return count;
}

std::uint64_t PlaybackPlatform::key_downs() {
  start_read();
  return counted(replay_.key_downs());
}

std::uint64_t PlaybackPlatform::key_downs_at_start() {
  start_read();
  return counted(replay_.key_downs_at_start());
}

std::int64_t PlaybackPlatform::time_of_day_us() {
  start_read();
  const std::int64_t now = replay_.time_of_day_us();
  if (last_clock_ && now == *last_clock_) return now;
  new_answer();
  std::int64_t advance = 0;
  if (last_clock_) {
    // The guesses for the earlier waits since the last clock read are part of the time that
    // passed.
    advance = std::clamp(clock_advance_us(*last_clock_, now) - guessed_us_, std::int64_t{0},
                         kLongestStillUs);
  } else if (waits_since_clock_ > 0) {
    // The first clock read of the run: how long the waits before it took is not known.
    advance = kUnmeasuredWaitUs;
  }
  now_us_ += advance;
  last_clock_ = now;
  waits_since_clock_ = 0;
  guessed_us_ = 0;
  viewer_.reach(now_us_);
  show_pending();
  return now;
}

void PlaybackPlatform::idle(std::optional<std::int64_t> wake_at_us) {
  start_read();
  replay_.idle(wake_at_us);
  // A wait with a time limit is a wait for the clock, whose reads say how long it took.
  if (wake_at_us || in_wait_) return;
  in_wait_ = true;
  if (waits_since_clock_ > 0) {
    // The wait before this one ended when no clock was read: it is given a length of its own.
    now_us_ += kUnmeasuredWaitUs;
    guessed_us_ += kUnmeasuredWaitUs;
    viewer_.reach(now_us_);
    show_pending();
  }
  ++waits_since_clock_;
}

void PlaybackPlatform::bell() {
  replay_.bell();
  if (waits_since_clock_ > 0) {
    // After a wait whose end is not known yet: it sounds with the picture it came with.
    ++pending_bells_;
    return;
  }
  viewer_.bell(now_us_);
}

void PlaybackPlatform::finish(const Pixels& last_screen) {
  if (waits_since_clock_ > 0 && (pending_ || pending_bells_ > 0)) {
    now_us_ += kUnmeasuredWaitUs;
    viewer_.reach(now_us_);
  }
  if (pending_) {
    pending_ = false;
    viewer_.show(last_screen, now_us_);
  }
  for (; pending_bells_ > 0; --pending_bells_) viewer_.bell(now_us_);
}

}  // namespace platform::record
