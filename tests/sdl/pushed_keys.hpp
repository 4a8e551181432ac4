// Keys pressed in a test as SDL delivers them: a key-down event, then the text it typed.
#pragma once

#include <SDL.h>

namespace testing_support {

inline void push_key(SDL_Scancode scancode, SDL_Keycode keycode, const char* text) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.keysym = SDL_Keysym{scancode, keycode, KMOD_NONE, 0};
  SDL_PushEvent(&down);
  if (*text != '\0') {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    SDL_PushEvent(&typed);
  }
}

}  // namespace testing_support
