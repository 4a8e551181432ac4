// Test helper: what tests read from a recording's text, and the edits they make to it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace testing_support {

// The recorded clock's first and last time of day, in microseconds; -1 for both when the
// recording holds no clock read.
std::pair<std::int64_t, std::int64_t> clock_span(const std::string& recording);

// The recording with every sync and check line's checksum made again after an edit.
std::string with_fresh_checksums(const std::string& recording);

}  // namespace testing_support
