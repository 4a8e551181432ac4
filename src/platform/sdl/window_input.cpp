// The window's keys: SDL's key-downs and the text typed with them become BIOS pairs through the
// shared key translation; the window keeps its own chords (fullscreen, screenshot).
#include <SDL.h>

#include <array>
#include <string>

#include "platform/key_translation.hpp"
#include "platform/sdl/keysym.hpp"
#include "platform/sdl/window.hpp"

namespace platform::sdl {

void Window::handle_key_down(const SDL_Event& event) {
  const std::string text = take_text_of_key();
  const KeyDown key = key_down_of(event.key.keysym, text);
  if (is_fullscreen_toggle(key.usage, key.modifiers)) {
    if (event.key.repeat == 0) toggle_fullscreen();
    return;
  }
  if (is_screenshot_key(key.usage, key.modifiers)) {
    if (event.key.repeat == 0) take_screenshot();
    return;
  }
  machine_.key_down(key_down_pairs(key));
}

// SDL reports a key-down and the text that the layout typed for it as two events, one right
// after the other; other keyboard events never come between them. Events of other kinds (a
// wake-up from the game thread, a window event) can, and are stepped over.
std::string Window::take_text_of_key() {
  std::array<SDL_Event, 16> queued;
  const int count = SDL_PeepEvents(queued.data(), static_cast<int>(queued.size()), SDL_PEEKEVENT,
                                   SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (int i = 0; i < count; ++i) {
    switch (queued[static_cast<std::size_t>(i)].type) {
      case SDL_TEXTINPUT: {
        SDL_Event text;
        if (SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
          return text.text.text;
        }
        return {};
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTEDITING:
        return {};
      default:
        break;
    }
  }
  return {};
}

}  // namespace platform::sdl
