// SDL's key-downs as the shared key translation reads them: SDL's scan codes are USB HID
// usages already, its key codes are the layout's characters, and its modifier bits map one to
// one.
#pragma once

#include <SDL_keyboard.h>

#include <string_view>

#include "platform/key_translation.hpp"

namespace platform::sdl {

Modifiers modifiers_of(std::uint16_t sdl_modifiers);

// The key-down of `keysym` with the text the layout typed for it.
KeyDown key_down_of(const SDL_Keysym& keysym, std::string_view text);

}  // namespace platform::sdl
