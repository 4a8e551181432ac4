// The recording format: writing it, and checking and reading it back.
#include "platform/record/recording_format.hpp"

#if defined(__EMSCRIPTEN__)
#include <array>
#else
#include <zlib.h>
#endif

#include <charconv>
#include <iterator>

#include "platform/printable.hpp"

namespace platform::record {
namespace {

// A longer line is in no recording this program writes.
constexpr std::size_t kMaxLineBytes = 200;

constexpr const char* kAfterTheCheck = "more lines after the check line";

// The words of a line, split at single spaces; the last field of an error end keeps its spaces.
std::vector<std::string_view> split(std::string_view line, std::size_t max_fields) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < max_fields) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) break;
    fields.push_back(line.substr(0, space));
    line.remove_prefix(space + 1);
  }
  fields.push_back(line);
  return fields;
}

// Plain decimal digits only: no sign, no blanks, no leading zeros except "0" itself.
template <typename Number>
std::optional<Number> decimal(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9' || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  Number value{};
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exactly `digits` lower-case hexadecimal digits.
std::optional<std::uint32_t> hexadecimal(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The recorder's lines are put together in place, with std::to_chars: no temporary strings,
// and nothing of the locale-aware formatting.

// Appends a space and the decimal digits of `value`.
template <typename Number>
void add_decimal(std::string& text, Number value) {
  char digits[24];  // enough for any 64-bit number and its sign
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  text += ' ';
  text.append(std::begin(digits), written.ptr);
}

// Appends a space and `digits` lower-case hexadecimal digits, the lowest ones of `value`.
void add_hex(std::string& text, std::uint32_t value, int digits) {
  text += ' ';
  text.append(static_cast<std::size_t>(digits), '0');
  for (auto place = text.rbegin(); digits > 0; ++place, --digits, value >>= 4) {
    *place = "0123456789abcdef"[value & 0xFU];
  }
}

// Reads a recording line by line, keeping the checksum of the lines read so far.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  ParseResult run() {
    std::string_view line;
    while (next_line(line)) {
      if (!take_line(line)) return std::move(result_);
      crc_ = crc32(text_.substr(start_, line_end_ - start_), crc_);
      // The header and the lines after the last sync line; a sync line starts the count anew.
      if (last_sync_line_ != number_) stretch_bytes_ += line_end_ - start_;
      start_ = line_end_;
    }
    if (result_.error.empty()) end_of_text();
    return std::move(result_);
  }

 private:
  enum class Next { header, body, screen, check, nothing };

  bool fail(std::string message) {
    result_.line = number_;
    result_.error = std::move(message);
    return false;
  }

  // The next whole line, without its line feed; false at the end of the text, or with the
  // problem set when the line is not one a recording can have.
  bool next_line(std::string_view& line) {
    if (start_ >= text_.size()) return false;
    ++number_;
    // A file that does not even begin as the header is no recording at all (a program, a
    // picture, random bytes), whatever else its first line has wrong with it.
    if (expected_ == Next::header && text_.rfind(kMagic, 0) != 0) {
      return fail("not a recording of kiemura");
    }
    const auto newline = text_.find('\n', start_);
    if (newline == std::string_view::npos) {
      // After the check line nothing may follow, whole line or not.
      if (expected_ == Next::nothing) return fail(kAfterTheCheck);
      // A recording cut while it was written can end inside a line after its last sync line.
      if (synced_ && expected_ != Next::header) return false;
      return fail("the last line has no end of line: the recording looks truncated");
    }
    line = text_.substr(start_, newline - start_);
    line_end_ = newline + 1;
    if (!line.empty() && line.back() == '\r') {
      return fail(
          "the lines end in CR LF (converted as text?); a recording's lines end in LF alone");
    }
    if (line.size() > kMaxLineBytes) return fail("line too long");
    return true;
  }

  bool take_line(std::string_view line) {
    switch (expected_) {
      case Next::header:
        return header_line(line);
      case Next::body:
        if (line.rfind("end ", 0) == 0) return end_line(line);
        return body_line(line);
      case Next::screen:
        return screen_line(line);
      case Next::check:
        return check_line(line);
      case Next::nothing:
        break;
    }
    return fail(kAfterTheCheck);
  }

  bool header_line(std::string_view line) {
    const std::string expected = std::string(kMagic) + " " + std::to_string(kFormatVersion);
    if (line.rfind(std::string(kMagic) + " ", 0) == 0 && line != expected) {
      return fail("recording version '" + printable(line.substr(kMagic.size() + 1), 20) +
                  "' is not the version this program reads (" + std::to_string(kFormatVersion) +
                  ")");
    }
    if (line != expected) return fail("not a recording of kiemura");
    expected_ = Next::body;
    return true;
  }

  bool body_line(std::string_view line) {
    const auto fields = split(line, 6);
    const std::string_view kind = fields[0];
    if (kind == "t" || kind == "d" || kind == "k") return read_line(fields);
    if (kind == "b") return bell_line(fields);
    if (kind == "sync") return sync_line(fields);
    return fail("unknown line '" + printable(line, 40) + "'");
  }

  bool read_line(const std::vector<std::string_view>& fields) {
    const std::string_view kind = fields[0];
    if (fields.size() != (kind == "k" ? 4U : 3U)) return fail("wrong number of fields");
    const auto index = decimal<std::uint64_t>(fields[1]);
    if (!index || *index == 0) return fail("bad read number");
    if (*index <= last_read_) return fail("read numbers out of order");
    if (!within_allowance(*index)) return false;
    last_read_ = *index;
    RecordedRead read;
    read.index = *index;
    if (kind == "t") {
      const auto value = decimal<std::int64_t>(fields[2]);
      if (!value || *value >= kMicrosecondsPerDay) return fail("bad time of day");
      read.kind = ReadKind::clock;
      read.value = *value;
    } else if (kind == "d") {
      const auto value = decimal<std::int64_t>(fields[2]);
      if (!value) return fail("bad key-down count");
      if (*value <= last_count_) return fail("the key-down count does not rise");
      last_count_ = *value;
      read.kind = ReadKind::key_downs;
      read.value = *value;
    } else {
      const auto character = hexadecimal(fields[2], 2);
      const auto scan = hexadecimal(fields[3], 2);
      if (!character || !scan) return fail("bad key pair");
      read.kind = ReadKind::key;
      read.pair = KeyPair{static_cast<std::uint8_t>(*character), static_cast<std::uint8_t>(*scan)};
    }
    recording_.reads.push_back(read);
    return true;
  }

  bool bell_line(const std::vector<std::string_view>& fields) {
    if (fields.size() != 2) return fail("wrong number of fields");
    const auto reads = decimal<std::uint64_t>(fields[1]);
    if (!reads) return fail("bad number of reads");
    if (!recording_.bells.empty() && *reads < recording_.bells.back()) {
      return fail("beeps out of order");
    }
    if (!within_allowance(*reads)) return false;
    recording_.bells.push_back(*reads);
    return true;
  }

  // `sync READS CRC`: READS reads made so far, and the checksum of every byte before the line.
  bool sync_line(const std::vector<std::string_view>& fields) {
    if (fields.size() != 3) return fail("wrong number of fields");
    const auto reads = decimal<std::uint64_t>(fields[1]);
    const auto crc = hexadecimal(fields[2], 8);
    if (!reads || !crc) return fail("bad sync line");
    if (synced_ && *reads == last_sync_) return fail("two sync lines at the same read");
    if (!counts_up_to(*reads, "the sync line")) return false;
    if (*crc != crc_) return fail("the check does not match: the recording is damaged");
    last_sync_ = *reads;
    stretch_bytes_ = 0;
    last_sync_line_ = number_;
    synced_ = true;
    synced_reads_ = recording_.reads.size();
    synced_bells_ = recording_.bells.size();
    return true;
  }

  // The reads and beeps so far all lie before a place `reads` reads into the run.
  bool counts_up_to(std::uint64_t reads, const std::string& place) {
    if (last_read_ > reads || (!recording_.bells.empty() && recording_.bells.back() > reads) ||
        reads < last_sync_) {
      return fail(place + " comes before the last read");
    }
    return within_allowance(reads);
  }

  // `reads` lies within what the lines since the last sync line may ask for.
  bool within_allowance(std::uint64_t reads) {
    if (reads - last_sync_ > kMaxReadsBetweenSyncs + kReadsPerLineByte * stretch_bytes_) {
      return fail("more reads since the last sync line than a recording has");
    }
    return true;
  }

  bool end_line(std::string_view line) {
    const bool error = line.rfind("end error ", 0) == 0;
    const auto fields = split(line, 4);
    if (fields.size() < 4) return fail("bad end line");
    if (error) {
      const auto reads = decimal<std::uint64_t>(fields[2]);
      if (!reads || fields[3].empty()) return fail("bad end line");
      recording_.end = EndKind::error;
      recording_.status = 1;
      recording_.total_reads = *reads;
      recording_.message = std::string(fields[3]);
    } else if (fields[1] == "exit" || fields[1] == "stopped") {
      const auto status = decimal<int>(fields[2]);
      const auto reads = decimal<std::uint64_t>(fields[3]);
      if (!status || !reads) return fail("bad end line");
      // The program ends by itself and when it is stopped with status 0 only.
      if (*status != 0) return fail("an exit status the program never ends with");
      recording_.end = fields[1] == "exit" ? EndKind::exit : EndKind::stopped;
      recording_.status = *status;
      recording_.total_reads = *reads;
    } else {
      return fail("bad end line");
    }
    if (!counts_up_to(recording_.total_reads, "the end")) return false;
    expected_ = Next::screen;
    return true;
  }

  bool screen_line(std::string_view line) {
    const auto crc = line.rfind("screen ", 0) == 0 ? hexadecimal(line.substr(7), 8) : std::nullopt;
    if (!crc) return fail("bad screen line");
    recording_.screen_crc = *crc;
    expected_ = Next::check;
    return true;
  }

  bool check_line(std::string_view line) {
    const auto crc = line.rfind("check ", 0) == 0 ? hexadecimal(line.substr(6), 8) : std::nullopt;
    if (!crc) return fail("bad check line");
    if (*crc != crc_) return fail("the check does not match: the recording is damaged");
    expected_ = Next::nothing;
    return true;
  }

  // The text ended: a whole recording, a cut one, or neither.
  void end_of_text() {
    if (expected_ == Next::nothing) {
      result_.recording = std::move(recording_);
      return;
    }
    if (expected_ == Next::header) {
      ++number_;
      fail("empty file: not a recording");
      return;
    }
    if (!synced_) {
      ++number_;
      fail("the recording ends before its check line: it looks truncated");
      return;
    }
    // Cut: what comes after the last sync line is not checked, and is left out.
    recording_.reads.resize(synced_reads_);
    recording_.bells.resize(synced_bells_);
    recording_.end = EndKind::cut;
    recording_.status = 0;
    recording_.message.clear();
    recording_.total_reads = last_sync_;
    recording_.screen_crc = 0;
    result_.recording = std::move(recording_);
  }

  std::string_view text_;
  ParseResult result_;
  Recording recording_;
  Next expected_ = Next::header;
  std::size_t start_ = 0;     // where the line being read starts
  std::size_t line_end_ = 0;  // where the line after it starts
  int number_ = 0;
  std::uint32_t crc_ = 0;  // of the text before start_
  std::uint64_t last_read_ = 0;
  std::int64_t last_count_ = 0;
  std::uint64_t last_sync_ = 0;  // the reads at the last sync line, 0 before the first
  int last_sync_line_ = 0;
  std::uint64_t stretch_bytes_ = 0;  // of the lines after the last sync line (or the start)
  bool synced_ = false;
  std::size_t synced_reads_ = 0;  // how many read and bell lines came before the last sync line
  std::size_t synced_bells_ = 0;
};

}  // namespace

#if defined(__EMSCRIPTEN__)
// The browser build has no zlib: the same CRC-32 (the polynomial EDB88320h, reflected), a
// byte at a time.
namespace {

constexpr std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = crc_table();

std::uint32_t crc32_of(const unsigned char* bytes, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  return crc32_of(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), crc);
}

std::uint32_t crc32(const Pixels& pixels) { return crc32_of(pixels.data(), pixels.size(), 0); }
#else
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  return static_cast<std::uint32_t>(
      ::crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::uint32_t crc32(const Pixels& pixels) {
  return static_cast<std::uint32_t>(::crc32_z(0, pixels.data(), pixels.size()));
}
#endif

ParseResult parse_recording(std::string_view text) { return Parser(text).run(); }

RecordingWriter::RecordingWriter(TextSink& out) : out_(out) {
  std::string text(kMagic);
  add_decimal(text, kFormatVersion);
  line(std::move(text));
}

void RecordingWriter::line(std::string text) {
  text += '\n';
  out_.write(text);
  crc_ = crc32(text, crc_);
  lines_since_sync_ = true;
}

void RecordingWriter::read(const RecordedRead& read) {
  std::string text;
  switch (read.kind) {
    case ReadKind::clock:
      text = "t";
      break;
    case ReadKind::key_downs:
      text = "d";
      break;
    case ReadKind::key:
      text = "k";
      break;
  }
  add_decimal(text, read.index);
  if (read.kind == ReadKind::key) {
    add_hex(text, read.pair.character, 2);
    add_hex(text, read.pair.scan, 2);
  } else {
    add_decimal(text, read.value);
  }
  line(std::move(text));
}

void RecordingWriter::bell(std::uint64_t reads) {
  std::string text = "b";
  add_decimal(text, reads);
  line(std::move(text));
}

void RecordingWriter::sync(std::uint64_t reads) {
  std::string text = "sync";
  add_decimal(text, reads);
  add_hex(text, crc_, 8);
  line(std::move(text));
  out_.flush();
  lines_since_sync_ = false;
}

void RecordingWriter::finish(RunEnd end, int status, const std::string& message,
                             std::uint64_t total_reads, std::uint32_t screen_crc) {
  std::string text = "end";
  switch (end) {
    case RunEnd::exit:
    case RunEnd::stopped:
      text += end == RunEnd::exit ? " exit" : " stopped";
      add_decimal(text, status);
      add_decimal(text, total_reads);
      break;
    case RunEnd::error: {
      text += " error";
      add_decimal(text, total_reads);
      // The message stays on its line and within the line length a reader accepts.
      std::string shown = message.substr(0, 120);
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
      }
      text += ' ';
      text += shown.empty() ? "?" : shown;
      break;
    }
  }
  line(std::move(text));
  std::string screen = "screen";
  add_hex(screen, screen_crc, 8);
  line(std::move(screen));
  std::string check = "check";
  add_hex(check, crc_, 8);
  check += '\n';
  out_.write(check);
  out_.flush();
}

}  // namespace platform::record
