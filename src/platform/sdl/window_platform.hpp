// The platform that the game thread sees while the window runs on the main thread: the shared
// screen, the type-ahead buffer that key-downs fill, the local clock, the speaker, and the stop
// request of a closed window or a signal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/read_arrivals.hpp"
#include "platform/type_ahead.hpp"

namespace platform::sdl {

class Speaker;

// The longest that one idle sleeps: a clock set back while the game sleeps would otherwise
// keep it asleep for as long as the clock was moved.
inline constexpr std::chrono::milliseconds kLongestIdle{1000};

class WindowPlatform : public Platform {
 public:
  // `wake` is called from the game thread, at most once until the main thread has looked at
  // the screen again, when something happened that the main thread must show. `longest_idle`
  // bounds each sleep in idle().
  explicit WindowPlatform(std::function<void()> wake = {},
                          std::chrono::milliseconds longest_idle = kLongestIdle)
      : wake_(std::move(wake)), longest_idle_(longest_idle) {}

  // The game thread's side. Reads of the keyboard and the clock throw ProgramExit{0} once a
  // stop was requested: every loop of the game reads one of them on every pass.
  void attach_screen(const Pixels& pixels) override;
  void begin_screen_write() override;
  void end_screen_write() override;
  void restore_screen() override;
  std::optional<KeyPair> take_key() override;
  void discard_keys() override;
  std::uint64_t key_downs() override;
  std::int64_t time_of_day_us() override;
  void bell() override;
  // Asks the main thread to put `title` in the window's title bar.
  void set_title(const std::string& title) override;
  // Sleeps until a key-down or a key pair arrives after the last read, a stop is requested,
  // or the time of day reaches `wake_at_us`, and at most longest_idle.
  void idle(std::optional<std::int64_t> wake_at_us) override;

  // The main thread's side (request_stop from any thread).
  // One key-down: its pairs go into the buffer (the BIOS's beep for each refused one), then
  // the key-down is counted, so that a wait it ends finds its key in the buffer.
  void key_down(const std::vector<KeyPair>& pairs);
  // Characters that came without a key-down of their own.
  void add_pairs(const std::vector<KeyPair>& pairs);
  // Copies the screen into `out` when it changed since generation `seen`; true if it did.
  bool copy_screen(Pixels& out, std::uint64_t& seen);
  // The game has attached its screen.
  bool has_screen() {
    std::lock_guard guard(screen_lock_);
    return screen_ != nullptr;
  }
  // Holds the game while the window does not have the keyboard: from here on no read returns
  // until the hold ends (or a stop is requested), so the game's loops wait where they are and
  // the frame in progress ends at once when it is over, as after any long wait between reads.
  void set_held(bool held);
  bool held() const { return held_.load(); }
  // A read is waiting for the hold to end (for tests).
  bool read_held() const { return read_held_.load(); }
  // Ends the game at its next read of the keyboard or the clock, and wakes it from idle().
  void request_stop();
  bool stop_requested() const { return stop_requested_.load(); }
  // The title asked for since the last call, if any, once the screen shown is at least the one
  // drawn when it was asked for (`shown`, a generation that copy_screen gave).
  std::optional<std::string> take_title(std::uint64_t shown);
  // True once after the game gave the desktop its display back.
  bool take_restore_request() { return restore_requested_.exchange(false); }
  // How many idles there were so far, how many of them went to sleep, and how many of those
  // slept until their time ran out instead of being woken (from any thread): a test waits for
  // the game thread to sleep, sees what ended the sleep, and sees a thread that never sleeps.
  struct IdleCounts {
    std::uint64_t idles = 0;
    std::uint64_t sleeps = 0;
    std::uint64_t timeouts = 0;
  };
  IdleCounts idle_counts() const {
    return {idles_.load(), idle_sleeps_.load(), idle_timeouts_.load()};
  }
  // How many times the main thread has looked at the screen (from any thread).
  std::uint64_t screen_looks() const { return screen_looks_.load(); }
  // Where the bell and the refused-key beep sound; nothing for silence. May be set while the
  // game runs: the sound device opens beside the first picture.
  void set_speaker(Speaker* speaker) { speaker_.store(speaker); }

 private:
  void check_stop() const;
  // Every read begins here: the wait for a hold to end, the stop check, and a note of what has
  // arrived so far.
  void start_read();
  void wait_while_held();
  // The local time of day, without the stop check of a read.
  std::int64_t local_time_of_day_us();
  void push_pairs(const std::vector<KeyPair>& pairs);
  // Counts a key-down or key pairs that arrived, and wakes an idle game thread.
  void note_arrival();
  void wake();

  const std::function<void()> wake_;
  std::atomic<Speaker*> speaker_{nullptr};

  std::mutex screen_lock_;
  const Pixels* screen_ = nullptr;  // guarded by screen_lock_
  std::uint64_t generation_ = 0;    // guarded by screen_lock_; counts changes of the pixels
  std::atomic<bool> wake_pending_{false};
  std::atomic<std::uint64_t> screen_looks_{0};

  TypeAhead type_ahead_;
  std::atomic<std::uint64_t> key_downs_{0};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> held_{false};       // changes under idle_lock_
  std::atomic<bool> read_held_{false};  // the game thread waits in a read for the hold to end
  std::atomic<bool> restore_requested_{false};
  std::mutex title_lock_;
  std::optional<std::string> title_;    // guarded by title_lock_
  std::uint64_t title_generation_ = 0;  // guarded by title_lock_: the screen's when it was asked

  // What arrived from the keyboard, counted; the game thread sleeps in idle() until it changes
  // or a stop is requested. Both change under idle_lock_, so that no wake-up is lost.
  const std::chrono::milliseconds longest_idle_;
  std::mutex idle_lock_;
  std::condition_variable idle_wake_;
  ReadArrivals arrivals_;
  std::atomic<std::uint64_t> idles_{0};
  std::atomic<std::uint64_t> idle_sleeps_{0};
  std::atomic<std::uint64_t> idle_timeouts_{0};
  bool timer_slack_set_ = false;  // game thread only

  // The local time's offset from UTC, looked up again once a second (game thread only).
  std::int64_t offset_checked_at_s_ = -1;
  std::int64_t utc_offset_s_ = 0;
};

}  // namespace platform::sdl
