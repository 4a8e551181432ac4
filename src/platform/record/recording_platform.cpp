// Writing a recording while the game runs, and playing one back.
#include "platform/record/recording_platform.hpp"

#include "platform/timer_ticks.hpp"

namespace platform::record {
namespace {

const char* kind_name(ReadKind kind) {
  switch (kind) {
    case ReadKind::clock:
      return "a clock read";
    case ReadKind::key_downs:
      return "a key-down count";
    case ReadKind::key:
      return "a key read";
  }
  return "a read";
}

}  // namespace

// The first sync falls due one interval after construction, not at the first read. Only a
// reference to the inner platform is kept, so it has to outlive this object.
RecordingPlatform::RecordingPlatform(Platform& inner, TextSink& out,
                                     MonotonicClock::duration sync_interval)
    : inner_(inner),
      writer_(out),
      sync_interval_(sync_interval),
      next_sync_(MonotonicClock::now() + sync_interval) {}

void RecordingPlatform::attach_screen(const Pixels& pixels) {
  last_screen_.attach(pixels);
  inner_.attach_screen(pixels);
}

void RecordingPlatform::end_screen_write() {
  last_screen_.note_write();
  inner_.end_screen_write();
}

// Runs before the inner read, so the copied screen is the one standing when the game asked. With
// 2048 reads since the last sync line, the new line goes out before read 2049 is made, which keeps
// each stretch within the format's limit.
void RecordingPlatform::start_read() {
  last_screen_.at_read();
  // No read since the last sync line: a second one at the same count would add nothing, and the
  // clock need not be asked.
  if (reads_ == synced_reads_) return;
  const auto now = MonotonicClock::now();
  if (now >= next_sync_ || reads_ - synced_reads_ >= kMaxReadsBetweenSyncs) sync();
}

void RecordingPlatform::sync() {
  writer_.sync(reads_);
  synced_reads_ = reads_;
  next_sync_ = MonotonicClock::now() + sync_interval_;
}

void RecordingPlatform::idle(std::optional<std::int64_t> wake_at_us) {
  // A wait for a key may last any time; a wait for the clock ends within a tick, and the
  // read after it syncs when the interval is up.
  if (!wake_at_us && reads_ != synced_reads_ && writer_.lines_since_sync()) sync();
  inner_.idle(wake_at_us);
}

// The count goes up only once the inner read has returned. If the 501st read throws, the count
// stays at 500, and the replay ends the run when the game asks for read 501.
template <typename Read>
auto RecordingPlatform::pass_through(Read read) -> decltype(read()) {
  start_read();
  try {
    auto result = read();
    ++reads_;
    return result;
  } catch (...) {
    // The platform ended the run inside this read: the replay ends it at the same read.
    stopped_ = true;
    throw;
  }
}

// The line is written after the count went up, so the first read has index 1. A read that found no
// key leaves no line; the replay answers such a read with no key.
std::optional<KeyPair> RecordingPlatform::take_key() {
  const auto pair = pass_through([this] { return inner_.take_key(); });
  if (pair) writer_.read(RecordedRead{reads_, ReadKind::key, 0, *pair});
  return pair;
}

// The last count starts at 0, as the replay's does, so a count of 0 at the start needs no line.
void RecordingPlatform::note_count(std::uint64_t count) {
  if (count != last_count_) {
    last_count_ = count;
    writer_.read(RecordedRead{reads_, ReadKind::key_downs, static_cast<std::int64_t>(count), {}});
  }
}

std::uint64_t RecordingPlatform::key_downs() {
  const std::uint64_t count = pass_through([this] { return inner_.key_downs(); });
  note_count(count);
  return count;
}

// A count read like any other: the replay returns the recorded count for it.
std::uint64_t RecordingPlatform::key_downs_at_start() {
  const std::uint64_t count = pass_through([this] { return inner_.key_downs_at_start(); });
  note_count(count);
  return count;
}

// The game gets the same rounded time that is recorded, so run and replay see equal values. The
// last clock starts empty rather than 0, so the first clock read writes a line even at midnight.
std::int64_t RecordingPlatform::time_of_day_us() {
  const std::int64_t now = start_of_tick(pass_through([this] { return inner_.time_of_day_us(); }));
  if (now != last_clock_) {
    last_clock_ = now;
    writer_.read(RecordedRead{reads_, ReadKind::clock, now, {}});
  }
  return now;
}

void RecordingPlatform::bell() {
  writer_.bell(reads_);
  inner_.bell();
}

// A failure message outranks a stop. The checksum is of the copy made at the last read, so
// anything drawn after it does not count.
void RecordingPlatform::finish(int status, const std::string& fatal_message) {
  const RunEnd end = !fatal_message.empty() ? RunEnd::error
                     : stopped_             ? RunEnd::stopped
                                            : RunEnd::exit;
  writer_.finish(end, status, fatal_message, reads_, crc32(last_screen_.pixels()));
}

ReplayPlatform::ReplayPlatform(const Recording& recording, TextSink& events)
    : recording_(recording), events_(events) {
  // With no lines at all, the next event is the read after the end: for 10 reads it is 11, so the
  // short way can serve reads up to 10 and the eleventh reaches the end check.
  next_event_ = recording_.reads.empty() ? recording_.total_reads + 1 : recording_.reads[0].index;
}

void ReplayPlatform::mismatch(const std::string& message) const {
  throw ReplayMismatch{reads_, message};
}

const RecordedRead* ReplayPlatform::next_read(ReadKind kind) {
  last_screen_.at_read();
  // Checked before counting, so a stopped or cut replay leaves the count equal to the recorded
  // total, as the final comparison needs.
  if (reads_ == recording_.total_reads) {
    if (recording_.end == EndKind::stopped || recording_.end == EndKind::cut) {
      throw ProgramExit{recording_.status};
    }
    // Counted so that the mismatch names the surplus read.
    ++reads_;
    mismatch("the game reads on after the end of the recording");
  }
  ++reads_;
  // A changed screen also brings reads here that have no line of their own; null tells the caller
  // to use its standing answer.
  if (next_line_ >= recording_.reads.size() || recording_.reads[next_line_].index != reads_) {
    return nullptr;
  }
  const RecordedRead& read = recording_.reads[next_line_];
  if (read.kind != kind) {
    mismatch(std::string("the recording has ") + kind_name(read.kind) + " here, the game made " +
             kind_name(kind));
  }
  ++next_line_;
  next_event_ = next_line_ < recording_.reads.size() ? recording_.reads[next_line_].index
                                                     : recording_.total_reads + 1;
  return &read;
}

std::optional<KeyPair> ReplayPlatform::recorded_key() {
  const RecordedRead* read = next_read(ReadKind::key);
  if (read == nullptr) return std::nullopt;
  return read->pair;
}

// Without a line for this read, the count from the latest line still holds.
std::uint64_t ReplayPlatform::recorded_key_downs() {
  const RecordedRead* read = next_read(ReadKind::key_downs);
  if (read != nullptr) count_ = static_cast<std::uint64_t>(read->value);
  return count_;
}

std::int64_t ReplayPlatform::recorded_time_of_day() {
  const RecordedRead* read = next_read(ReadKind::clock);
  if (read != nullptr) clock_ = read->value;
  if (!clock_) mismatch("the game reads the clock, but the recording has no time of day yet");
  return *clock_;
}

void ReplayPlatform::bell() {
  // Beeps are matched one by one in order, so two beeps after the same read need two entries with
  // that number.
  if (next_bell_ >= recording_.bells.size() || recording_.bells[next_bell_] != reads_) {
    mismatch(next_bell_ < recording_.bells.size()
                 ? "a beep here, the recording has the next beep after read " +
                       std::to_string(recording_.bells[next_bell_])
                 : "a beep here, the recording has no more beeps");
  }
  ++next_bell_;
  events_.write("beep " + std::to_string(reads_) + "\n");
}

std::string ReplayPlatform::compare_end(int status, const std::string& fatal_message) const {
  if (reads_ != recording_.total_reads) {
    return "the game ended after read " + std::to_string(reads_) + ", the recording after read " +
           std::to_string(recording_.total_reads);
  }
  if (next_bell_ != recording_.bells.size()) {
    return "the recording has a beep after read " + std::to_string(recording_.bells[next_bell_]) +
           " that the game did not make";
  }
  // A cut recording holds no end and no last screen to compare with.
  if (recording_.end == EndKind::cut) return {};
  const bool failed = !fatal_message.empty();
  // Messages are compared by their first 120 bytes only, so a difference further on does not
  // count.
  if (failed != (recording_.end == EndKind::error) || status != recording_.status ||
      (failed && fatal_message.substr(0, 120) != recording_.message.substr(0, 120))) {
    return "the game ended with status " + std::to_string(status) +
           (failed ? " (" + fatal_message + ")" : "") + ", the recording with status " +
           std::to_string(recording_.status);
  }
  if (crc32(last_screen_.pixels()) != recording_.screen_crc) {
    return "the last screen differs from the recorded one";
  }
  return {};
}

}  // namespace platform::record
