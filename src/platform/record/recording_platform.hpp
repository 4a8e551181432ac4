// Recording a run: a platform that passes everything through to the real one and writes down
// what the game's reads returned, and a platform that plays such a recording back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/monotonic_clock.hpp"
#include "platform/platform.hpp"
#include "platform/record/recording_format.hpp"

namespace platform::record {

// The screen as it was at the game's last read, which is what a recording's end compares: the
// game's screen is copied at a read when a write to it ended since the copy before.
class LastScreen {
 public:
  void attach(const Pixels& pixels) { screen_ = &pixels; }
  void note_write() { changed_ = true; }
  // The screen was written since the last copy.
  bool changed() const { return changed_; }
  void at_read() {
    if (changed_ && screen_ != nullptr) {
      copy_ = *screen_;
      changed_ = false;
    }
  }
  const Pixels& pixels() const { return copy_; }

 private:
  const Pixels* screen_ = nullptr;
  Pixels copy_{};
  bool changed_ = true;
};

// Wraps the platform the game really runs on. Before a read, once `sync_interval` has passed
// since the last sync line (or the reads since it reach kMaxReadsBetweenSyncs), it writes a
// sync line and flushes `out`: whatever ends the process, the recording up to then is kept.
class RecordingPlatform : public Platform {
 public:
  RecordingPlatform(Platform& inner, TextSink& out,
                    MonotonicClock::duration sync_interval = std::chrono::seconds(1));

  void attach_screen(const Pixels& pixels) override;
  void begin_screen_write() override { inner_.begin_screen_write(); }
  void end_screen_write() override;
  void restore_screen() override { inner_.restore_screen(); }
  std::optional<KeyPair> take_key() override;
  void discard_keys() override { inner_.discard_keys(); }
  std::uint64_t key_downs() override;
  std::uint64_t key_downs_at_start() override;
  // The time of day at the start of its timer tick: the same to the console, and the clock
  // then changes only 18.2 times a second instead of with nearly every read.
  std::int64_t time_of_day_us() override;
  void bell() override;
  // Not a read: the inner platform may sleep, and the recording notes nothing of it.
  // Before the inner platform may sleep until a key arrives, the lines not yet behind a sync
  // line get one, so that what was played up to a long wait is kept whatever ends the process
  // during it.
  void idle(std::optional<std::int64_t> wake_at_us) override;

  // Writes the end of the recording: how the run ended, after how many reads, and the screen.
  // A run whose last read threw (the platform stopped it) counts as stopped.
  void finish(int status, const std::string& fatal_message);

  // The screen as it was at the last read.
  const Pixels& last_screen() const { return last_screen_.pixels(); }
  std::uint64_t reads() const { return reads_; }

 private:
  // Counts a read about to be made; notes the screen first when it changed, and syncs the
  // recording when it is time.
  void start_read();
  // A sync line after the reads so far, and a flush.
  void sync();
  template <typename Read>
  auto pass_through(Read read) -> decltype(read());
  // Writes a key-down count that differs from the last one written.
  void note_count(std::uint64_t count);

  Platform& inner_;
  RecordingWriter writer_;
  LastScreen last_screen_;
  std::uint64_t reads_ = 0;
  bool stopped_ = false;
  std::uint64_t last_count_ = 0;
  std::optional<std::int64_t> last_clock_;
  MonotonicClock::duration sync_interval_;
  MonotonicClock::time_point next_sync_;
  std::uint64_t synced_reads_ = 0;
};

// A read of the replay that the recording does not have, or a beep or end that differs.
struct ReplayMismatch {
  std::uint64_t read = 0;
  std::string message;
};

// Plays a recording back without a window: every read returns what the recording says, and
// beeps become event lines "beep READS" on `events`.
class ReplayPlatform : public Platform {
 public:
  ReplayPlatform(const Recording& recording, TextSink& events);

  void attach_screen(const Pixels& pixels) override { last_screen_.attach(pixels); }
  void end_screen_write() override { last_screen_.note_write(); }
  // The game polls without pause, so the reads between two recorded ones take the short way.
  std::optional<KeyPair> take_key() override {
    if (quiet_read()) return std::nullopt;
    return recorded_key();
  }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return quiet_read() ? count_ : recorded_key_downs(); }
  std::int64_t time_of_day_us() override {
    return quiet_read() && clock_ ? *clock_ : recorded_time_of_day();
  }
  void bell() override;

  // After the run: what differs between its end and the recorded one; empty when nothing does.
  std::string compare_end(int status, const std::string& fatal_message) const;

  const Pixels& last_screen() const { return last_screen_.pixels(); }
  std::uint64_t reads() const { return reads_; }

 private:
  // A read before the next recorded one, with the screen unchanged: it only counts.
  bool quiet_read() {
    if (last_screen_.changed() || reads_ + 1 >= next_event_) return false;
    ++reads_;
    return true;
  }
  std::optional<KeyPair> recorded_key();
  std::uint64_t recorded_key_downs();
  std::int64_t recorded_time_of_day();
  // Counts the read; the recorded result for it when the recording has one of this kind.
  const RecordedRead* next_read(ReadKind kind);
  [[noreturn]] void mismatch(const std::string& message) const;

  const Recording& recording_;
  TextSink& events_;
  LastScreen last_screen_;
  std::uint64_t reads_ = 0;
  std::size_t next_line_ = 0;
  std::uint64_t next_event_ = 0;  // the read of the next recorded line, or the one after the end
  std::size_t next_bell_ = 0;
  std::uint64_t count_ = 0;
  std::optional<std::int64_t> clock_;
};

}  // namespace platform::record
