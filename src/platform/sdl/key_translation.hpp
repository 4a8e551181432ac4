// From SDL key-downs to the BIOS key pairs of the PC keyboard: the physical key's US scan code,
// the character the active layout types, and the PC's words for the keys that type none.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace platform::sdl {

// One key-down as SDL reports it, with the text that the layout typed for it (UTF-8, empty
// when the key typed nothing).
struct KeyDown {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode keycode = SDLK_UNKNOWN;
  std::uint16_t modifiers = KMOD_NONE;  // SDL's KMOD_* bits, Num Lock and Caps Lock included
  std::string_view text;
};

// The scan code of the US keyboard's key at this physical position, or 0 when the US keyboard
// has no key there.
std::uint8_t us_scan_code_of(SDL_Scancode scancode);

// The pair that the BIOS would put into the type-ahead buffer for this key-down; nothing for
// modifier and lock keys alone, keys the PC has no word for, dead keys, and characters outside
// code page 437. Only the first character of `text` belongs to the key: see text_pairs().
std::optional<KeyPair> translate_key(const KeyDown& key);

// The pairs of characters that arrive without a key of their own (an input method's text, or
// the characters after the first of a key that typed several): each with the scan code of its
// US key, or scan code 0; characters outside code page 437 are left out.
std::vector<KeyPair> text_pairs(std::string_view text);

// Alt+Enter and F11 switch the window between windowed and fullscreen; the game never sees
// them.
bool is_fullscreen_toggle(SDL_Scancode scancode, std::uint16_t modifiers);

// PrintScreen (with any modifiers) and F12 (alone) save a screenshot; the game never sees them.
bool is_screenshot_key(SDL_Scancode scancode, std::uint16_t modifiers);

}  // namespace platform::sdl
