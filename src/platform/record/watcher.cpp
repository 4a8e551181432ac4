// Watching a recording at its pace on the window or the page.
#include "platform/record/watcher.hpp"

#include <algorithm>

namespace platform::record {
namespace {

// The watcher's keys, by the pairs they put into the type-ahead buffer.
bool is_escape(KeyPair pair) { return pair.scan == 0x01; }
bool is_space(KeyPair pair) { return pair.character == ' '; }
// The grey arrow (E0h) and the one of the number pad with Num Lock off (00h).
bool is_right_arrow(KeyPair pair) {
  return pair.scan == 0x4D && (pair.character == 0xE0 || pair.character == 0x00);
}

}  // namespace

Watcher::Watcher(Platform& shown_on, std::string name, ClockReading now)
    : shown_on_(shown_on), name_(std::move(name)), now_(std::move(now)), anchor_time_(now_()) {
  shown_on_.attach_screen(picture_);
  show_title();
}

void Watcher::show_title() {
  std::string title = "Kiemura: watching " + name_;
  if (paused_) {
    title += " (paused)";
  } else if (rate_ != 1) {
    title += " (" + std::to_string(rate_) + "\u00D7 as fast)";
  }
  shown_on_.set_title(title);
}

std::int64_t Watcher::due_at(Clock::time_point now) const {
  if (paused_) return anchor_us_;
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - anchor_time_);
  return anchor_us_ + since.count() * rate_;
}

void Watcher::change_pace(int rate, bool paused) {
  const auto now = now_();
  // The playback stands where it is due, or where the program waits, if that is sooner.
  anchor_us_ = std::min(due_at(now), reached_us_);
  anchor_time_ = now;
  rate_ = rate;
  paused_ = paused;
  show_title();
}

void Watcher::take_keys() {
  while (const auto pair = shown_on_.take_key()) {
    if (is_escape(*pair)) {
      stopped_ = true;
      throw ProgramExit{0};
    }
    if (is_space(*pair)) {
      change_pace(rate_, !paused_);
    } else if (is_right_arrow(*pair)) {
      change_pace(rate_ == 1 ? kFasterRate : 1, paused_);
    }
  }
}

void Watcher::sleep_until(Clock::time_point deadline) {
  // The platform sleeps until a time of day: the one `deadline` is away from now.
  const std::int64_t now = shown_on_.time_of_day_us();
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - now_());
  if (left.count() <= 0) return;
  std::int64_t wake_at = now + left.count();
  if (wake_at > kMicrosecondsPerDay) wake_at -= kMicrosecondsPerDay;
  shown_on_.idle(wake_at);
}

void Watcher::reach(std::int64_t at_us) {
  reached_us_ = std::max(reached_us_, at_us);
  try {
    take_keys();
    for (;;) {
      if (paused_) {
        // Until a key arrives (and the platform's own limit).
        shown_on_.idle(std::nullopt);
        take_keys();
        continue;
      }
      if (due_at(now_()) >= at_us) break;
      const auto wait = std::chrono::microseconds((at_us - anchor_us_ + rate_ - 1) / rate_);
      sleep_until(anchor_time_ + wait);
      take_keys();
    }
  } catch (const ProgramExit&) {
    stopped_ = true;
    throw;
  }
}

void Watcher::look() {
  try {
    take_keys();
  } catch (const ProgramExit&) {
    stopped_ = true;
    throw;
  }
}

void Watcher::show(const Pixels& screen, std::int64_t at_us) {
  reach(at_us);
  shown_on_.begin_screen_write();
  picture_ = screen;
  shown_on_.end_screen_write();
}

void Watcher::wait_for_key(const std::string& title) {
  shown_on_.set_title(title);
  try {
    const std::uint64_t count = shown_on_.key_downs();
    for (;;) {
      while (shown_on_.take_key()) {
      }
      if (shown_on_.key_downs() != count) return;
      shown_on_.idle(std::nullopt);
    }
  } catch (const ProgramExit&) {
    stopped_ = true;
  }
}

}  // namespace platform::record
