// The state that the game thread and the window's main thread share, and how each side uses it.
#include "platform/sdl/window_platform.hpp"

#include <chrono>
#include <ctime>
#include <utility>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/idle_sleep.hpp"
#include "platform/local_time.hpp"
#include "platform/sdl/speaker.hpp"

namespace platform::sdl {

void WindowPlatform::attach_screen(const Pixels& pixels) {
  {
    std::lock_guard guard(screen_lock_);
    screen_ = &pixels;
    ++generation_;
  }
  wake();
}

// The console brackets each change of the pixels, so the main thread, which copies the screen
// under the same lock, never shows half an operation.
void WindowPlatform::begin_screen_write() { screen_lock_.lock(); }

void WindowPlatform::end_screen_write() {
  ++generation_;
  screen_lock_.unlock();
  wake();
}

void WindowPlatform::restore_screen() {
  restore_requested_.store(true);
  // The flag alone would wait for the next screen change; make the main thread look now.
  wake_pending_.store(false);
  wake();
}

std::optional<KeyPair> WindowPlatform::take_key() {
  start_read();
  return type_ahead_.pop();
}

void WindowPlatform::discard_keys() {
  check_stop();
  type_ahead_.clear();
}

std::uint64_t WindowPlatform::key_downs() {
  start_read();
  return key_downs_.load();
}

std::int64_t WindowPlatform::time_of_day_us() {
  start_read();
  return local_time_of_day_us();
}

std::int64_t WindowPlatform::local_time_of_day_us() {
  using namespace std::chrono;
  const std::int64_t now_us =
      duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t now_s = now_us >= 0 ? now_us / 1'000'000 : (now_us + 1) / 1'000'000 - 1;
  if (now_s != offset_checked_at_s_) {
    // Daylight saving time can move the offset; once a second is soon enough to notice.
    if (const auto offset = platform::utc_offset_s(static_cast<std::time_t>(now_s))) {
      utc_offset_s_ = *offset;
    }
    offset_checked_at_s_ = now_s;
  }
  const std::int64_t local_us = now_us + utc_offset_s_ * 1'000'000;
  return (local_us % kMicrosecondsPerDay + kMicrosecondsPerDay) % kMicrosecondsPerDay;
}

void WindowPlatform::idle(std::optional<std::int64_t> wake_at_us) {
  using namespace std::chrono;
  idles_.fetch_add(1);
#if defined(__linux__)
  // A frame ends at the first reading in its tick: the kernel may otherwise let the sleep run
  // on by up to 50 us to gather wake-ups, for a thread that wakes only 18 times a second.
  if (!timer_slack_set_) {
    timer_slack_set_ = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }
#endif
  auto deadline = steady_clock::now() + longest_idle_;
  if (wake_at_us) {
    const std::int64_t sleep_us = idle_sleep_us(*wake_at_us, local_time_of_day_us(),
                                                duration_cast<microseconds>(longest_idle_).count());
    if (sleep_us <= 0) return;
    // On the steady clock, which a change of the system's time does not move.
    deadline = steady_clock::now() + microseconds(sleep_us);
  }
  const auto woken = [this] { return arrivals_.since_read() || stop_requested_.load(); };
  std::unique_lock lock(idle_lock_);
  if (woken()) return;
  idle_sleeps_.fetch_add(1);
  if (!idle_wake_.wait_until(lock, deadline, woken)) idle_timeouts_.fetch_add(1);
}

void WindowPlatform::bell() {
  if (Speaker* speaker = speaker_.load(); speaker != nullptr) speaker->request(kBellTone);
}

void WindowPlatform::set_title(const std::string& title) {
  std::uint64_t drawn = 0;
  {
    std::lock_guard guard(screen_lock_);
    drawn = generation_;
  }
  {
    std::lock_guard guard(title_lock_);
    title_ = title;
    title_generation_ = drawn;
  }
  // As for the restore request: the main thread looks now, not at the next screen change.
  wake_pending_.store(false);
  wake();
}

std::optional<std::string> WindowPlatform::take_title(std::uint64_t shown) {
  std::lock_guard guard(title_lock_);
  if (shown < title_generation_) return std::nullopt;
  return std::exchange(title_, std::nullopt);
}

void WindowPlatform::key_down(const std::vector<KeyPair>& pairs) {
  push_pairs(pairs);
  key_downs_.fetch_add(1);
  note_arrival();
}

void WindowPlatform::add_pairs(const std::vector<KeyPair>& pairs) {
  push_pairs(pairs);
  note_arrival();
}

void WindowPlatform::push_pairs(const std::vector<KeyPair>& pairs) {
  for (const KeyPair& pair : pairs) {
    if (type_ahead_.push(pair)) continue;
    if (Speaker* speaker = speaker_.load(); speaker != nullptr) speaker->request(kRefusedKeyTone);
  }
}

void WindowPlatform::request_stop() {
  {
    std::lock_guard guard(idle_lock_);
    stop_requested_.store(true);
  }
  idle_wake_.notify_all();
}

void WindowPlatform::note_arrival() {
  {
    std::lock_guard guard(idle_lock_);
    arrivals_.note();
  }
  idle_wake_.notify_all();
}

bool WindowPlatform::copy_screen(Pixels& out, std::uint64_t& seen) {
  // Cleared before the look, so a change made during the copy wakes the main thread again.
  wake_pending_.store(false);
  screen_looks_.fetch_add(1);
  std::lock_guard guard(screen_lock_);
  if (generation_ == seen) return false;
  if (screen_ != nullptr) {
    out = *screen_;
  } else {
    out.fill(0);
  }
  seen = generation_;
  return true;
}

void WindowPlatform::set_held(bool held) {
  {
    std::lock_guard guard(idle_lock_);
    held_.store(held);
  }
  idle_wake_.notify_all();
}

void WindowPlatform::wait_while_held() {
  if (!held_.load()) return;
  std::unique_lock lock(idle_lock_);
  read_held_.store(true);
  idle_wake_.wait(lock, [this] { return !held_.load() || stop_requested_.load(); });
  read_held_.store(false);
}

void WindowPlatform::check_stop() const {
  if (stop_requested_.load(std::memory_order_relaxed)) throw ProgramExit{0};
}

void WindowPlatform::start_read() {
  wait_while_held();
  check_stop();
  arrivals_.start_read();
}

void WindowPlatform::wake() {
  if (wake_ && !wake_pending_.exchange(true)) wake_();
}

}  // namespace platform::sdl
