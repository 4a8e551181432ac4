// The recording format: writing it, and checking and reading it back.
#include "platform/record/recording_format.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <ostream>

namespace platform::record {
namespace {

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = make_crc_table();

std::uint32_t crc_bytes(const unsigned char* bytes, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFFU] ^ (crc >> 8);
  return ~crc;
}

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

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// Reads the lines after the first one up to the end line.
class Parser {
 public:
  explicit Parser(ParseResult& result) : result_(result) {}

  bool fail(int line, std::string message) {
    result_.line = line;
    result_.error = std::move(message);
    return false;
  }

  // One line of the body; false (with the problem set) when it is not a good line.
  bool body_line(int number, std::string_view text, Recording& recording) {
    const auto fields = split(text, text.rfind("end error ", 0) == 0 ? 4 : 6);
    const std::string_view kind = fields[0];
    if (kind == "t" || kind == "d" || kind == "k") {
      if (fields.size() != (kind == "k" ? 4U : 3U)) return fail(number, "wrong number of fields");
      const auto index = decimal<std::uint64_t>(fields[1]);
      if (!index || *index == 0) return fail(number, "bad read number");
      if (*index <= last_read_) return fail(number, "read numbers out of order");
      last_read_ = *index;
      RecordedRead read;
      read.index = *index;
      if (kind == "t") {
        const auto value = decimal<std::int64_t>(fields[2]);
        if (!value || *value >= kMicrosecondsPerDay) return fail(number, "bad time of day");
        read.kind = ReadKind::clock;
        read.value = *value;
      } else if (kind == "d") {
        const auto value = decimal<std::int64_t>(fields[2]);
        if (!value || *value <= last_count_) return fail(number, "bad key-down count");
        last_count_ = *value;
        read.kind = ReadKind::key_downs;
        read.value = *value;
      } else {
        const auto character = hexadecimal(fields[2], 2);
        const auto scan = hexadecimal(fields[3], 2);
        if (!character || !scan) return fail(number, "bad key pair");
        read.kind = ReadKind::key;
        read.pair =
            KeyPair{static_cast<std::uint8_t>(*character), static_cast<std::uint8_t>(*scan)};
      }
      recording.reads.push_back(read);
      return true;
    }
    if (kind == "b") {
      if (fields.size() != 2) return fail(number, "wrong number of fields");
      const auto reads = decimal<std::uint64_t>(fields[1]);
      if (!reads) return fail(number, "bad number of reads");
      if (!recording.bells.empty() && *reads < recording.bells.back()) {
        return fail(number, "beeps out of order");
      }
      recording.bells.push_back(*reads);
      return true;
    }
    return fail(number, "unknown line '" + std::string(text.substr(0, 40)) + "'");
  }

  bool end_line(int number, std::string_view text, Recording& recording) {
    const auto fields = split(text, 4);
    if (fields.size() < 4) return fail(number, "bad end line");
    const auto first = decimal<std::uint64_t>(fields[2]);
    if (fields[1] == "error") {
      if (!first || fields[3].empty()) return fail(number, "bad end line");
      recording.end = EndKind::error;
      recording.status = 1;
      recording.total_reads = *first;
      recording.message = std::string(fields[3]);
    } else if (fields[1] == "exit" || fields[1] == "stopped") {
      const auto status = decimal<int>(fields[2]);
      const auto reads = decimal<std::uint64_t>(fields[3]);
      if (!status || *status > 255 || !reads) return fail(number, "bad end line");
      recording.end = fields[1] == "exit" ? EndKind::exit : EndKind::stopped;
      recording.status = *status;
      recording.total_reads = *reads;
    } else {
      return fail(number, "bad end line");
    }
    if (last_read_ > recording.total_reads ||
        (!recording.bells.empty() && recording.bells.back() > recording.total_reads)) {
      return fail(number, "the end comes before the last read");
    }
    return true;
  }

 private:
  ParseResult& result_;
  std::uint64_t last_read_ = 0;
  std::int64_t last_count_ = 0;
};

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  return crc_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), crc);
}

std::uint32_t crc32(const Pixels& pixels) { return crc_bytes(pixels.data(), pixels.size(), 0); }

ParseResult parse_recording(std::string_view text) {
  ParseResult result;
  Parser parser(result);
  Recording recording;
  enum class Next { header, body, screen, check, nothing } next = Next::header;
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    ++number;
    const auto newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      parser.fail(number, next == Next::header && text.rfind(kMagic, 0) != 0
                              ? "not a recording of kiemura"
                              : "the last line has no end of line: the recording looks truncated");
      return result;
    }
    const std::string_view line = text.substr(start, newline - start);
    if (line.size() > 200) {
      parser.fail(number, "line too long");
      return result;
    }
    switch (next) {
      case Next::header: {
        const std::string expected = std::string(kMagic) + " " + std::to_string(kFormatVersion);
        if (line.rfind(std::string(kMagic) + " ", 0) == 0 && line != expected) {
          parser.fail(number, "recording version '" +
                                  std::string(line.substr(kMagic.size() + 1, 20)) +
                                  "' is not the version this program reads (" +
                                  std::to_string(kFormatVersion) + ")");
          return result;
        }
        if (line != expected) {
          parser.fail(number, "not a recording of kiemura");
          return result;
        }
        next = Next::body;
        break;
      }
      case Next::body:
        if (line.rfind("end ", 0) == 0) {
          if (!parser.end_line(number, line, recording)) return result;
          next = Next::screen;
        } else if (!parser.body_line(number, line, recording)) {
          return result;
        }
        break;
      case Next::screen: {
        const auto crc =
            line.rfind("screen ", 0) == 0 ? hexadecimal(line.substr(7), 8) : std::nullopt;
        if (!crc) {
          parser.fail(number, "bad screen line");
          return result;
        }
        recording.screen_crc = *crc;
        next = Next::check;
        break;
      }
      case Next::check: {
        const auto crc =
            line.rfind("check ", 0) == 0 ? hexadecimal(line.substr(6), 8) : std::nullopt;
        if (!crc) {
          parser.fail(number, "bad check line");
          return result;
        }
        if (*crc != crc32(text.substr(0, start))) {
          parser.fail(number, "the check does not match: the recording is damaged");
          return result;
        }
        next = Next::nothing;
        break;
      }
      case Next::nothing:
        parser.fail(number, "more lines after the check line");
        return result;
    }
    start = newline + 1;
  }
  if (next != Next::nothing) {
    parser.fail(number + 1, next == Next::header
                                ? "empty file: not a recording"
                                : "the recording ends before its check line: it looks truncated");
    return result;
  }
  result.recording = std::move(recording);
  return result;
}

RecordingWriter::RecordingWriter(std::ostream& out) : out_(out) {
  line(std::string(kMagic) + " " + std::to_string(kFormatVersion));
}

void RecordingWriter::line(std::string_view text) {
  out_ << text << '\n';
  crc_ = crc32(text, crc_);
  crc_ = crc32("\n", crc_);
}

void RecordingWriter::read(const RecordedRead& read) {
  const std::string index = std::to_string(read.index);
  switch (read.kind) {
    case ReadKind::clock:
      line("t " + index + " " + std::to_string(read.value));
      break;
    case ReadKind::key_downs:
      line("d " + index + " " + std::to_string(read.value));
      break;
    case ReadKind::key:
      line("k " + index + " " + hex(read.pair.character, 2) + " " + hex(read.pair.scan, 2));
      break;
  }
}

void RecordingWriter::bell(std::uint64_t reads) { line("b " + std::to_string(reads)); }

void RecordingWriter::finish(EndKind end, int status, const std::string& message,
                             std::uint64_t total_reads, std::uint32_t screen_crc) {
  const std::string reads = std::to_string(total_reads);
  switch (end) {
    case EndKind::exit:
      line("end exit " + std::to_string(status) + " " + reads);
      break;
    case EndKind::stopped:
      line("end stopped " + std::to_string(status) + " " + reads);
      break;
    case EndKind::error: {
      // The message stays on its line and within the line length a reader accepts.
      std::string text = message.substr(0, 120);
      for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
      }
      line("end error " + reads + " " + (text.empty() ? "?" : text));
      break;
    }
  }
  line("screen " + hex(screen_crc, 8));
  out_ << "check " << hex(crc_, 8) << '\n';
  out_.flush();
}

}  // namespace platform::record
