// Reading a recording's clock and mending its checksums after an edit.
#include "support/recording_text.hpp"

#include <cstdio>
#include <sstream>

#include "platform/record/recording_format.hpp"

namespace testing_support {

// Works on a recording at two levels: clock_span walks the parsed reads and keeps the first and
// last clock values, while with_fresh_checksums rewrites the raw lines without parsing them.
std::pair<std::int64_t, std::int64_t> clock_span(const std::string& recording) {
  const auto parsed = platform::record::parse_recording(recording);
  std::int64_t first = -1, last = -1;
  for (const auto& read : parsed.recording->reads) {
    if (read.kind != platform::record::ReadKind::clock) continue;
    if (first < 0) first = read.value;
    last = read.value;
  }
  return {first, last};
}

std::string with_fresh_checksums(const std::string& recording) {
  std::string out;
  std::istringstream lines(recording);
  for (std::string line; std::getline(lines, line);) {
    char crc[9];
    // Covers the lines already written out, mended ones included, so a single pass in order is
    // enough.
    std::snprintf(crc, sizeof crc, "%08x", platform::record::crc32(out));
    if (line.rfind("sync ", 0) == 0) {
      // Keeps everything up to the last space and replaces the final field.
      line = line.substr(0, line.rfind(' ') + 1) + crc;
    } else if (line.rfind("check ", 0) == 0) {
      line = std::string("check ") + crc;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace testing_support
