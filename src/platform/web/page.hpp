// The page around the program, as the browser build's JavaScript library offers it: the
// canvas, the keys and touches, the speaker, the clock and the controls of a finished run.
// Emscripten links these functions from web/library.js.
#pragma once

#include <cstdint>

namespace platform::web {

// One key-down or typed text as the page hands it over; the layout of web/library.js.
struct PageKey {
  std::int32_t kind;        // 1: a key-down; 2: text that came without a key (an input method's)
  std::int32_t usage;       // the physical key as a USB HID usage, 0 when unknown
  std::int32_t layout_key;  // the layout's character on the key, 0 if none
  std::int32_t modifiers;   // platform::mod bits
  char text[32];            // UTF-8, zero-terminated
};

inline constexpr std::int32_t kTextEvent = 2;

}  // namespace platform::web

extern "C" {
// Sets up the canvas, the keyboard, touch and audio; called once before the first run.
void kiemura_page_start();
// Takes the oldest key event that the page holds into `out`; 0 when it holds none.
int kiemura_page_take_key(platform::web::PageKey* out);
// Puts 640x480 pixels of RGBA bytes on the canvas.
void kiemura_page_show(const std::uint8_t* rgba);
// Plays a square tone unless one is sounding; silence where the page has no sound.
void kiemura_page_tone(double frequency_hz, double seconds, double fade_seconds,
                       double rest_seconds);
// Milliseconds since local midnight, 0 to 86,399,999.
double kiemura_page_time_of_day_ms();
// Gives the browser the thread for up to `ms` milliseconds: returns when a key event or a
// touch arrives, or the time is up. Through Asyncify, the program's stack waits meanwhile.
void kiemura_page_sleep(double ms);
// Shows how the run ended: a "Play again" control, and the message of a console error.
void kiemura_page_end(int status, const char* message);
// Waits until the player asks for a new run.
void kiemura_page_wait_for_play_again();
}
