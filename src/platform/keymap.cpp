// Scan codes of the US keyboard layout, main block.
#include "platform/keymap.hpp"

#include <array>
#include <string_view>

namespace platform {
namespace {

struct KeyRow {
  std::uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};

// Each row of keys with consecutive scan codes, unshifted and shifted.
constexpr std::array<KeyRow, 4> kRows{{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

}  // namespace

std::uint8_t us_scan_code(std::uint8_t character) {
  if (character == ' ') return scan::kSpace;
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (static_cast<std::uint8_t>(row.plain[i]) == character ||
          static_cast<std::uint8_t>(row.shifted[i]) == character) {
        return static_cast<std::uint8_t>(row.first_scan + i);
      }
    }
  }
  return 0;
}

KeyPair character_pair(std::uint8_t character) {
  return KeyPair{character, us_scan_code(character)};
}

}  // namespace platform
