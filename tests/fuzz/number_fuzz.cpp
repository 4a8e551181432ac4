// The number reader over arbitrary bytes: no crash, and an accepted line reads as the C
// library reads the same number with its blanks taken out.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/number.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const console::NumberReading reading = console::read_number(line);
  if (reading.value != 0.0f && reading.verdict != console::NumberVerdict::accepted) std::abort();
  if (reading.verdict == console::NumberVerdict::redo) return 0;

  // The same number without its blanks and with D as E, read by strtof, which rounds a decimal
  // number to the nearest single correctly.
  std::string compact;
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    compact += (c == 'd' || c == 'D') ? 'e' : c;
  }
  errno = 0;
  const float expected = std::strtof(compact.c_str(), nullptr);
  const bool too_large = errno == ERANGE && std::isinf(expected);
  if (too_large != (reading.verdict == console::NumberVerdict::overflow)) std::abort();
  if (too_large) return 0;
  if (!std::isfinite(reading.value)) std::abort();
  if (reading.value != expected && !(reading.value == 0.0f && std::fabs(expected) < 1e-37f)) {
    std::abort();
  }
  return 0;
}
