// In-process games driven frame by frame on a virtual clock, for the game's tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "game/state.hpp"
#include "platform/platform.hpp"

namespace testing_support {

// The BIOS pairs of the keys the frame loop knows.
inline constexpr platform::KeyPair kEscKey{27, 0x01};
inline constexpr platform::KeyPair kLeftKey{0, 0x4B};
inline constexpr platform::KeyPair kUpKey{0, 0x48};
inline constexpr platform::KeyPair kRightKey{0, 0x4D};
inline constexpr platform::KeyPair kDownKey{0, 0x50};

inline constexpr std::int64_t kNoonMs = 12LL * 3600 * 1000;

// Thrown when a run reads the keyboard or the clock more often than its budget allows: a wait
// that never ends fails the test instead of hanging it.
struct Hung {};

// A machine with a virtual clock on which every read of the keyboard or the clock takes 1 ms,
// as in scripted runs. Keys are typed by the test; the wait for a key press at game over
// records the screen and then sees one key press.
class PlayPlatform : public platform::Platform {
 public:
  explicit PlayPlatform(std::int64_t start_of_day_ms) : start_of_day_ms_(start_of_day_ms) {}

  void attach_screen(const platform::Pixels& pixels) override { screen_ = &pixels; }
  std::optional<platform::KeyPair> take_key() override;
  void discard_keys() override { keys_.clear(); }
  std::uint64_t key_downs() override;
  std::int64_t time_of_day_us() override;
  void bell() override;

  // A key-down that puts `key` into the type-ahead buffer.
  void type(platform::KeyPair key);
  std::size_t keys_waiting() const { return keys_.size(); }
  std::int64_t now_ms() const { return now_ms_; }
  int beeps() const { return beeps_; }

  // Called at every beep, with the screen as it stands then.
  std::function<void()> on_bell;
  // The screen when the wait for a key press began.
  std::optional<platform::Pixels> wait_screen;
  // Reads allowed before the run counts as hung.
  std::int64_t read_limit = 20'000'000;

 private:
  void tick();

  const platform::Pixels* screen_ = nullptr;
  std::deque<platform::KeyPair> keys_;
  std::uint64_t key_downs_ = 0;
  std::int64_t start_of_day_ms_;
  std::int64_t now_ms_ = 0;
  std::int64_t reads_ = 0;
  int beeps_ = 0;
};

// Binds the console to `machine` for a fresh run and brings the screen to where the menus leave
// it: graphics mode 12, the 80 x 60 grid, blank, colour 15. The game state is back at its
// program-start values.
void start_run(PlayPlatform& machine);

// One game set up in-process as "1" on the title screen sets it up once the speed is typed:
// the title screen's mode calls, then set_up_game, on a clock that starts `clock_ms` after
// midnight (the seed, and so the food, follow from it). Only one Game may exist at a time:
// the console and the game state are the run's globals.
class Game {
 public:
  explicit Game(float speed, std::int64_t clock_ms = kNoonMs);

  // Plays one frame with `keys` typed just before it. False once the game has ended.
  bool frame(std::initializer_list<platform::KeyPair> keys = {});
  // Plays frames with no key until the game ends; at most `limit` of them.
  void play_out(int limit);

  int frames() const { return frames_; }  // frames begun, the one that ended the game included
  bool over() const { return over_; }
  PlayPlatform& machine() { return machine_; }
  const platform::Pixels& screen() const;
  // The screen that game_over showed while it waited for a key.
  const platform::Pixels& final_screen() const { return *machine_.wait_screen; }

 private:
  PlayPlatform machine_;
  int frames_ = 0;
  bool over_ = false;
};

// Puts a snake into the game state as a test fixture: the cells newest first (the head first),
// `length` their number, the head on the first cell, the score that goes with the length. Each
// cell gets a head disc on the screen, drawn as the frame loop draws it.
void lay_snake(const std::vector<game::Cell>& newest_first, float direction);

// What a test reads from a screen.
// The 21 pixels of a head disc in colour 14 are all set in the cell.
bool shows_disc(const platform::Pixels& pixels, int row, int col);
// The cell shows exactly a head disc on black and nothing else.
bool shows_only_disc(const platform::Pixels& pixels, int row, int col);
// Every pixel of the cell is colour 0.
bool is_blank(const platform::Pixels& pixels, int row, int col);
// The cell shows the byte's glyph in the colour, on black.
bool shows_char(const platform::Pixels& pixels, int row, int col, std::uint8_t byte, int colour);
// `text` (code page 437 bytes) from (row, col) on, in the colour.
bool shows_text(const platform::Pixels& pixels, int row, int col, std::string_view text,
                int colour);
int pixel(const platform::Pixels& pixels, int x, int y);

}  // namespace testing_support
