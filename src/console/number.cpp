// The reading of a typed line as one single-precision number.
#include "console/number.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace console {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Blanks skipped before the number.
bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Blanks skipped inside and after the number.
bool is_blank(char c) { return is_leading_blank(c) || c == '\r'; }
bool is_exponent_mark(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// Exponent digits beyond this make no difference: the value is 0 or far too large either way.
constexpr long long kExponentLimit = 1'000'000;

// The value of significant digits (no leading zeros) times 10^exponent, rounded to single
// precision; nothing when it is too large in magnitude.
bool to_single(const std::string& digits, long long exponent, float& value) {
  value = 0.0f;
  if (digits.empty()) return true;
  // The value lies in [10^(magnitude - 1), 10^magnitude).
  const long long magnitude = static_cast<long long>(digits.size()) + exponent;
  if (magnitude > 40) return false;  // at least 10^39, beyond single precision
  if (magnitude < -50) return true;  // below half the smallest single: rounds to 0
  const std::string text = digits + 'e' + std::to_string(exponent);
  // strtof rounds correctly, as from_chars does, and every C++ library has it, where some lack
  // from_chars for floating point. The program never changes the C locale, so the decimal sign
  // plays no part.
  errno = 0;
  value = std::strtof(text.c_str(), nullptr);
  // Too large is the one range error that matters: a value too small for single precision
  // rounds to the nearest single, which may be 0 or a subnormal.
  if (errno == ERANGE && std::isinf(value)) {
    value = 0.0f;
    return false;
  }
  return true;
}

}  // namespace

NumberReading read_number(std::string_view line) {
  std::size_t i = 0;
  const std::size_t end = line.size();
  const auto skip_blanks = [&] {
    while (i < end && is_blank(line[i])) ++i;
  };
  while (i < end && is_leading_blank(line[i])) ++i;

  float value = 0.0f;
  bool fits = true;
  const bool begins_number =
      i < end && (line[i] == '+' || line[i] == '-' || line[i] == '.' || is_digit(line[i]));
  if (begins_number) {
    bool negative = false;
    if (line[i] == '+' || line[i] == '-') {
      negative = line[i] == '-';
      ++i;
    }
    // Mantissa: significant digits, and the power of ten that the digits after the point add.
    std::string digits;
    long long exponent = 0;
    bool seen_point = false;
    for (;;) {
      skip_blanks();
      if (i == end) break;
      const char c = line[i];
      if (is_digit(c)) {
        if (!digits.empty() || c != '0') digits += c;
        if (seen_point) --exponent;
      } else if (c == '.' && !seen_point) {
        seen_point = true;
      } else {
        break;
      }
      ++i;
    }
    if (i < end && is_exponent_mark(line[i])) {
      ++i;
      skip_blanks();
      bool negative_exponent = false;
      if (i < end && (line[i] == '+' || line[i] == '-')) {
        negative_exponent = line[i] == '-';
        ++i;
      }
      long long written = 0;
      for (;;) {
        skip_blanks();
        if (i == end || !is_digit(line[i])) break;
        if (written < kExponentLimit) written = written * 10 + (line[i] - '0');
        ++i;
      }
      exponent += negative_exponent ? -written : written;
    }
    fits = to_single(digits, exponent, value);
    if (negative) value = -value;
    if (value == 0.0f) value = 0.0f;  // no negative zero
  }

  // Something after the number refuses the line before its size is looked at.
  skip_blanks();
  if (i != end) return {NumberVerdict::redo, 0.0f};
  if (!fits) return {NumberVerdict::overflow, 0.0f};
  return {NumberVerdict::accepted, value};
}

}  // namespace console
