// From key-downs to the BIOS key pairs of the PC keyboard: the physical key (a USB HID usage,
// which SDL's scan codes and a browser's KeyboardEvent.code both name), the character the
// active layout types, and the PC's words for the keys that type none.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace platform {

// USB HID usages (keyboard page) of the keys the translation knows by name.
namespace hid {
inline constexpr std::uint16_t kA = 0x04, kZ = 0x1D, k1 = 0x1E, k9 = 0x26, k0 = 0x27, kEnter = 0x28,
                               kEscape = 0x29, kBackspace = 0x2A, kTab = 0x2B, kSpace = 0x2C,
                               kMinus = 0x2D, kEquals = 0x2E, kLeftBracket = 0x2F,
                               kRightBracket = 0x30, kBackslash = 0x31, kNonUsHash = 0x32,
                               kSemicolon = 0x33, kApostrophe = 0x34, kGrave = 0x35, kComma = 0x36,
                               kPeriod = 0x37, kSlash = 0x38, kCapsLock = 0x39, kF1 = 0x3A,
                               kF10 = 0x43, kF11 = 0x44, kF12 = 0x45, kPrintScreen = 0x46,
                               kScrollLock = 0x47, kPause = 0x48, kInsert = 0x49, kHome = 0x4A,
                               kPageUp = 0x4B, kDelete = 0x4C, kEnd = 0x4D, kPageDown = 0x4E,
                               kRight = 0x4F, kLeft = 0x50, kDown = 0x51, kUp = 0x52,
                               kNumLock = 0x53, kKeypadDivide = 0x54, kKeypadMultiply = 0x55,
                               kKeypadMinus = 0x56, kKeypadPlus = 0x57, kKeypadEnter = 0x58,
                               kKeypad1 = 0x59, kKeypad2 = 0x5A, kKeypad3 = 0x5B, kKeypad4 = 0x5C,
                               kKeypad5 = 0x5D, kKeypad6 = 0x5E, kKeypad7 = 0x5F, kKeypad8 = 0x60,
                               kKeypad9 = 0x61, kKeypad0 = 0x62, kKeypadPeriod = 0x63,
                               kNonUsBackslash = 0x64, kLeftCtrl = 0xE0, kLeftShift = 0xE1,
                               kLeftAlt = 0xE2, kLeftGui = 0xE3, kRightCtrl = 0xE4,
                               kRightShift = 0xE5, kRightAlt = 0xE6, kRightGui = 0xE7;
}  // namespace hid

// The modifier keys held and the locks that are on when a key goes down, as bits.
using Modifiers = std::uint16_t;
namespace mod {
inline constexpr Modifiers kNone = 0, kLeftShift = 1 << 0, kRightShift = 1 << 1, kLeftCtrl = 1 << 2,
                           kRightCtrl = 1 << 3, kLeftAlt = 1 << 4, kRightAlt = 1 << 5,
                           kLeftGui = 1 << 6, kRightGui = 1 << 7, kNumLock = 1 << 8,
                           kCapsLock = 1 << 9;
inline constexpr Modifiers kShift = kLeftShift | kRightShift, kCtrl = kLeftCtrl | kRightCtrl,
                           kAlt = kLeftAlt | kRightAlt, kGui = kLeftGui | kRightGui;
}  // namespace mod

// One key-down, with the text that the layout typed for it (UTF-8, empty when the key typed
// nothing).
struct KeyDown {
  std::uint16_t usage = 0;  // the physical key, as a USB HID usage
  char32_t layout_key = 0;  // the character on the key in the active layout, unshifted; 0 if none
  Modifiers modifiers = mod::kNone;
  std::string_view text;
};

// The scan code of the US keyboard's key at this physical position, or 0 when the US keyboard
// has no key there.
std::uint8_t us_scan_code_of(std::uint16_t usage);

// The pair that the BIOS would put into the type-ahead buffer for this key-down; nothing for
// modifier and lock keys alone, keys the PC has no word for, dead keys, and characters outside
// code page 437. Only the first character of `text` belongs to the key: see text_pairs().
std::optional<KeyPair> translate_key(const KeyDown& key);

// The pairs of characters that arrive without a key of their own (an input method's text, or
// the characters after the first of a key that typed several): each with the scan code of its
// US key, or scan code 0; characters outside code page 437 are left out.
std::vector<KeyPair> text_pairs(std::string_view text);

// All that a key-down puts into the type-ahead buffer: its own pair, then the pairs of the
// characters after the first that it typed.
std::vector<KeyPair> key_down_pairs(const KeyDown& key);

// Alt+Enter and F11 switch between windowed and fullscreen; the game never sees them.
bool is_fullscreen_toggle(std::uint16_t usage, Modifiers modifiers);

// PrintScreen (with any modifiers) and F12 (alone) save a screenshot; the game never sees them.
bool is_screenshot_key(std::uint16_t usage, Modifiers modifiers);

}  // namespace platform
