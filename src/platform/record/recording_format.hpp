// Recordings of a run: what the game's reads of the keyboard and the clock returned, by their
// position among all reads, with the run's beeps, its end and its last screen. The text format
// is described in docs/recording.md.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace platform::record {

inline constexpr int kFormatVersion = 2;
inline constexpr std::string_view kMagic = "kiemura-recording";
// What a stretch of a recording may ask the replay for: the reads between two places where it
// gives the number of reads made (its start, its sync lines and its end) are at most
// kMaxReadsBetweenSyncs, and kReadsPerLineByte more for each byte of the lines between them.
// The recorder writes a sync line before the reads since the last one pass kMaxReadsBetweenSyncs,
// so its recordings always keep to this. Real play makes far fewer: the window sleeps in reads
// whose answer cannot change, and a game at a speed over 100, which runs without a pause, ends at
// a wall within a few hundred reads unless keys steer it, each key a line. So a replay's work is
// bounded by the recording's size: at most 128 reads for each byte.
inline constexpr std::uint64_t kMaxReadsBetweenSyncs = 2048;
inline constexpr std::uint64_t kReadsPerLineByte = 64;

enum class ReadKind { clock, key_downs, key };

// One read whose result the recording holds. Reads are numbered from 1 in the order the game
// made them, whatever their kind.
struct RecordedRead {
  std::uint64_t index = 0;
  ReadKind kind = ReadKind::clock;
  std::int64_t value = 0;  // the time of day (clock) or the count (key_downs)
  KeyPair pair;            // the key (key)
};

enum class EndKind {
  exit,     // the program ended by itself
  stopped,  // the run was stopped from outside during the read after the last one
  error,    // a console operation failed
  cut,      // the recording ends at a sync line: the process ended before it could finish it
};

// How a finished run ended: the kinds of end that an end line gives.
enum class RunEnd { exit, stopped, error };

struct Recording {
  std::vector<RecordedRead> reads;   // rising indices
  std::vector<std::uint64_t> bells;  // for each beep, the number of reads made before it
  EndKind end = EndKind::exit;
  int status = 0;
  std::string message;            // the failure of an error end
  std::uint64_t total_reads = 0;  // for a cut recording: the reads up to its last sync line
  std::uint32_t screen_crc = 0;   // of the screen at the last read; none in a cut recording
};

// zlib's CRC-32, continued from `crc`.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);
std::uint32_t crc32(const Pixels& pixels);

struct ParseResult {
  std::optional<Recording> recording;
  int line = 0;  // where the problem is, when there is one
  std::string error;
};

// Checks and reads a whole recording; refuses anything that is not a recording of this version
// that some run of the program could have written. A file that ends before its end lines but
// after a sync line is a cut recording: what comes before its last sync line is read.
ParseResult parse_recording(std::string_view text);

// Writes recordings line by line, keeping the checksum of everything written.
class RecordingWriter {
 public:
  explicit RecordingWriter(std::ostream& out);
  void read(const RecordedRead& read);
  void bell(std::uint64_t reads);
  // A sync line after `reads` reads, then a flush: what went before is now in the file, with a
  // checksum that a cut recording is checked by.
  void sync(std::uint64_t reads);
  // Lines were written since the last sync line (the header counts).
  bool lines_since_sync() const { return lines_since_sync_; }
  // The last three lines, for a run that ended as `end` says: a recording that is not finished
  // is a cut one, and simply ends at its last sync line.
  void finish(RunEnd end, int status, const std::string& message, std::uint64_t total_reads,
              std::uint32_t screen_crc);

 private:
  void line(std::string_view text);
  std::ostream& out_;
  std::uint32_t crc_ = 0;
  bool lines_since_sync_ = false;
};

}  // namespace platform::record
