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
// Hands the page the names of the keys and modifier bits (key_table_text()); called once
// before the first run.
void kiemura_page_start(const char* key_table);
// Takes the oldest key event that the page holds into `out`; 0 when it holds none.
int kiemura_page_take_key(platform::web::PageKey* out);
// Puts 640x480 pixels of RGBA bytes on the canvas: the rows `top` to `bottom` (exclusive),
// of which the columns `left` to `right` changed.
void kiemura_page_show(const std::uint8_t* rgba, int left, int top, int right, int bottom);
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
// Waits until the player asks for a new run, or for watching a recording.
void kiemura_page_wait_for_play_again();
// Keeps the recording of the run that ended, for "Save recording": `length` bytes of text.
void kiemura_page_recording(const char* text, int length);
// The length in bytes of the recording the player chose to watch ("Watch a recording", or a
// file dropped on the page); -1 when the player asked for a new run instead.
double kiemura_page_chosen_length();
// Copies the chosen recording into `out` (its length) and its file name, UTF-8 and
// zero-terminated, into `name` (`name_size` bytes); the page forgets it.
void kiemura_page_take_chosen(char* out, char* name, int name_size);
// 1 once the player chose a recording to watch while a run goes on: the run is to end.
int kiemura_page_stop_requested();
// Shows `title` beside the picture and as the page's title (watching a recording).
void kiemura_page_title(const char* title);
// A recording is being watched (1), or no longer (0): the page shows the watcher's controls.
void kiemura_page_watching(int watching);
// The game of the recording last given to the page (the run's own, or the one just watched),
// as its headless replay with every check of --replay found it: `watched` 1 for a recording
// watched, `played` 0 for a run with no game, the score shown, the speed as the game took it
// and the game's length by its clock.
void kiemura_page_verified_game(int watched, int played, int score, double speed,
                                double duration_us);
}
