// Scan codes of the US keyboard layout (set 1) and the BIOS pairs of the keys the
// platforms deliver.
#pragma once

#include <cstdint>

#include "platform/platform.hpp"

namespace platform {

// The scan code of the US key that types this ASCII character (with or without Shift), or 0
// when no key of the main block types it.
std::uint8_t us_scan_code(std::uint8_t character);

// The pair of a typed character: its US key's scan code when it has one, else scan code 0.
KeyPair character_pair(std::uint8_t character);

namespace scan {
inline constexpr std::uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C,
                              kSpace = 0x39, kF1 = 0x3B, kF11 = 0x57, kF12 = 0x58, kHome = 0x47,
                              kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                              kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
// The scan code the BIOS stores in the buffer for F11, with F12's the next one: not the keys'
// own codes kF11 and kF12.
inline constexpr std::uint8_t kBufferedF11 = 0x85;
}  // namespace scan

}  // namespace platform
