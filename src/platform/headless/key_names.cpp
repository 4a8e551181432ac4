// Key names of the script's `key` command and the keys that `type` presses.
#include <array>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/headless/script_platform.hpp"
#include "platform/keymap.hpp"

namespace platform::headless {
namespace {

struct NamedKey {
  std::string_view name;
  std::optional<KeyPair> pair;
};

// Arrows and the six keys from Home to Del are the grey keys of an enhanced keyboard.
const std::array<NamedKey, 21> kNamedKeys{{
    {"esc", KeyPair{0x1B, scan::kEsc}},
    {"enter", KeyPair{0x0D, scan::kEnter}},
    {"backspace", KeyPair{0x08, scan::kBackspace}},
    {"tab", KeyPair{0x09, scan::kTab}},
    {"space", KeyPair{0x20, scan::kSpace}},
    {"left", KeyPair{0xE0, scan::kLeft}},
    {"right", KeyPair{0xE0, scan::kRight}},
    {"up", KeyPair{0xE0, scan::kUp}},
    {"down", KeyPair{0xE0, scan::kDown}},
    {"home", KeyPair{0xE0, scan::kHome}},
    {"end", KeyPair{0xE0, scan::kEnd}},
    {"pgup", KeyPair{0xE0, scan::kPgUp}},
    {"pgdn", KeyPair{0xE0, scan::kPgDn}},
    {"ins", KeyPair{0xE0, scan::kIns}},
    {"del", KeyPair{0xE0, scan::kDel}},
    {"shift", std::nullopt},
    {"ctrl", std::nullopt},
    {"alt", std::nullopt},
    {"capslock", std::nullopt},
    {"numlock", std::nullopt},
    {"ctrl+break", KeyPair{0x00, 0x00}},
}};

}  // namespace

std::optional<ScriptKey> parse_key_name(const std::string& name) {
  if (name.size() == 1) {
    const auto c = static_cast<std::uint8_t>(name[0]);
    if (c < 0x21 || c > 0x7E) return std::nullopt;
    return ScriptKey{character_pair(c)};
  }
  for (const NamedKey& key : kNamedKeys) {
    if (name == key.name) return ScriptKey{key.pair};
  }
  // F1 to F10 have consecutive scan codes, and so have F11 and F12 in the buffer.
  if (name.size() <= 3 && name[0] == 'f' && name[1] != '0' &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 10) {
      return ScriptKey{KeyPair{0x00, static_cast<std::uint8_t>(scan::kF1 + number - 1)}};
    }
    if (number == 11 || number == 12) {
      return ScriptKey{KeyPair{0x00, static_cast<std::uint8_t>(scan::kBufferedF11 + number - 11)}};
    }
    return std::nullopt;
  }
  const bool ctrl = name.starts_with("ctrl+");
  const bool alt = name.starts_with("alt+");
  if ((ctrl && name.size() == 6) || (alt && name.size() == 5)) {
    const char letter = name.back();
    const char lower = static_cast<char>(letter | 0x20);
    if (lower < 'a' || lower > 'z') return std::nullopt;
    const std::uint8_t scan_code = us_scan_code(static_cast<std::uint8_t>(lower));
    const auto character = ctrl ? static_cast<std::uint8_t>(lower - 'a' + 1) : std::uint8_t{0};
    return ScriptKey{KeyPair{character, scan_code}};
  }
  return std::nullopt;
}

std::optional<std::vector<ScriptKey>> keys_for_text(const std::string& text) {
  const auto characters = decode_utf8(text);
  if (!characters) return std::nullopt;
  std::vector<ScriptKey> keys;
  for (const char32_t character : *characters) {
    const auto byte = unicode_to_cp437(character);
    if (!byte) return std::nullopt;
    if (*byte == '\t') {
      keys.push_back(ScriptKey{KeyPair{0x09, scan::kTab}});
    } else {
      keys.push_back(ScriptKey{character_pair(*byte)});
    }
  }
  return keys;
}

}  // namespace platform::headless
