// From SDL's keysym to the shared key-down.
#include "platform/sdl/keysym.hpp"

#include <array>

namespace platform::sdl {
namespace {

// Turns an SDL keysym into the shared key-down: key_down_of passes the scan code and text on,
// zeroes layout keys that stand for no character, and has modifiers_of rebuild the modifiers from
// a table.
struct ModifierBit {
  std::uint16_t sdl;
  Modifiers ours;
};

// SDL modifier bits without a row here, such as KMOD_MODE, are dropped.
constexpr std::array<ModifierBit, 10> kModifierBits{{
    {KMOD_LSHIFT, mod::kLeftShift},
    {KMOD_RSHIFT, mod::kRightShift},
    {KMOD_LCTRL, mod::kLeftCtrl},
    {KMOD_RCTRL, mod::kRightCtrl},
    {KMOD_LALT, mod::kLeftAlt},
    {KMOD_RALT, mod::kRightAlt},
    {KMOD_LGUI, mod::kLeftGui},
    {KMOD_RGUI, mod::kRightGui},
    {KMOD_NUM, mod::kNumLock},
    {KMOD_CAPS, mod::kCapsLock},
}};

}  // namespace

Modifiers modifiers_of(std::uint16_t sdl_modifiers) {
  Modifiers modifiers = mod::kNone;
  for (const ModifierBit& bit : kModifierBits) {
    if ((sdl_modifiers & bit.sdl) != 0) modifiers |= bit.ours;
  }
  return modifiers;
}

// Return and Escape lack the mask, so their layout keys stay 13 and 27; F1 has it and gives 0, the
// same as SDLK_UNKNOWN.
KeyDown key_down_of(const SDL_Keysym& keysym, std::string_view text) {
  // Key codes with SDLK_SCANCODE_MASK name keys that type no character.
  const char32_t layout_key =
      (keysym.sym & SDLK_SCANCODE_MASK) != 0 ? 0 : static_cast<char32_t>(keysym.sym);
  return KeyDown{static_cast<std::uint16_t>(keysym.scancode), layout_key, modifiers_of(keysym.mod),
                 text};
}

}  // namespace platform::sdl
