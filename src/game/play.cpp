// The game itself: the speed prompt, the set-up, and the frame loop with steering, movement,
// walls, growth, scoring, the head disc, the body test and the pacing wait.
#include "game/play.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/display.hpp"
#include "console/input.hpp"
#include "game/game.hpp"
#include "game/reals.hpp"
#include "game/state.hpp"

namespace game {
namespace {

using console::EndOfLine;
using console::KeyString;

// The frame's delay is 1.01 - speed / 100 seconds, from single-precision constants.
constexpr float kFrameSeconds = 1.01f;
constexpr float kSpeedDivisor = 100.0f;
constexpr double kSecondsPerDay = 86'400.0;
constexpr double kScoreLimit = 32'767.0;

const KeyString kEscKey(1, '\x1B');
const KeyString kLeftArrow{'\0', 'K'};
const KeyString kUpArrow{'\0', 'H'};
const KeyString kRightArrow{'\0', 'M'};
const KeyString kDownArrow{'\0', 'P'};

// Steering looks at the direction before this frame's move, and only one key is taken per
// frame, so the head never turns straight back onto the cell it has just left.
void steer(const KeyString& key) {
  GameState& game = state();
  if (key == kEscKey) {
    game_over();
  } else if (key == kLeftArrow) {
    if (game.direction != kRight) game.direction = kLeft;
  } else if (key == kUpArrow) {
    if (game.direction != kDown) game.direction = kUp;
  } else if (key == kRightArrow) {
    if (game.direction != kLeft) game.direction = kRight;
  } else if (key == kDownArrow) {
    if (game.direction != kUp) game.direction = kDown;
  }
}

void move_head() {
  GameState& game = state();
  if (game.direction == kRight) {
    game.head_col += 1;
  } else if (game.direction == kDown) {
    game.head_row += 1;
  } else if (game.direction == kLeft) {
    game.head_col -= 1;
  } else if (game.direction == kUp) {
    game.head_row -= 1;
  }
}

// The head dies on entering a wall cell; that position is neither drawn nor stored.
void test_walls() {
  const GameState& game = state();
  if (game.head_col >= 38) game_over();
  if (game.head_col <= 1) game_over();
  if (game.head_row >= 58) game_over();
  if (game.head_row <= 2) game_over();
}

// The tail cell is blanked only once it has been written: in the first frames, and in the
// frame after a meal, the tail index points at a cell that is still unset.
void erase_tail() {
  const GameState& game = state();
  const Cell tail = game.body(game.length);
  if (tail.col > 0 && tail.row > 0) {
    console::locate(tail.row, tail.col);
    console::print_text(" ", EndOfLine::yes);
  }
}

void shift_body() {
  GameState& game = state();
  for (int i = game.length - 1; i >= 1; --i) game.body(i + 1) = game.body(i);
}

void store_head() {
  GameState& game = state();
  game.body(1).col = to_int16(game.head_col);
  game.body(1).row = to_int16(game.head_row);
}

void eat() {
  GameState& game = state();
  if (!(game.head_col == game.food_col && game.head_row == game.food_row)) return;
  // The table holds SnakeBody::kCells cells: once the snake fills it, a meal still scores but
  // the snake stops growing. The score stops at the largest 16-bit value.
  game.length = to_int16(std::min(game.length + static_cast<double>(game.growth_per_food),
                                  static_cast<double>(SnakeBody::kCells)));
  game.score =
      to_int16(std::min(game.score + static_cast<double>(game.score_per_food), kScoreLimit));
  // In the colour the last head disc left (yellow); in the very first frame, the food's green.
  console::locate(1, 1);
  console::print_number(game.score, EndOfLine::yes);
  console::locate(game.food_row, game.food_col);
  console::print_text(" ", EndOfLine::yes);
  place_food();
}

void draw_head() {
  const GameState& game = state();
  console::set_color(14);
  const float x = 8 * game.head_col - 4;
  const float y = 8 * game.head_row - 4;
  console::draw_circle(x, y, 2, console::kOmitted);
  console::flood_fill(x, y, console::kOmitted, console::kOmitted);
}

void test_body() {
  const GameState& game = state();
  const int limit = game.length;
  for (int i = 2; i <= limit; ++i) {
    const Cell& cell = game.body(i);
    if (game.head_col == cell.col && game.head_row == cell.row) game_over();
  }
}

// Busy-waits until the clock has advanced by the frame's delay since t0. Readings fall back to
// 0 at midnight; every such fall adds a day to the readings that follow, so a wait across
// midnight, or one whose end lies beyond the end of the day, lasts its delay and no longer.
// Until the clock falls back, the test is exactly deadline <= reading.
void wait_out_frame() {
  const float t0 = console::timer_seconds();
  const double delay = static_cast<double>(kFrameSeconds) -
                       static_cast<double>(state().speed) / static_cast<double>(kSpeedDivisor);
  const double deadline = delay + static_cast<double>(t0);
  double days_passed = 0;
  float last = t0;
  for (;;) {
    const float reading = console::timer_seconds();
    if (reading < last) days_passed += kSecondsPerDay;
    last = reading;
    if (deadline <= static_cast<double>(reading) + days_passed) return;
  }
}

}  // namespace

void set_up_game() {
  console::clear_screen();
  // Only shown: no menu key works during play.
  draw_menu_panel("Kiemura 1.0");
  GameState& game = state();
  game.head_col = 25;
  game.head_row = 30;
  game.direction = kDown;
  game.length = 5;
  game.growth_per_food = 1;
  game.score_per_food = 1;
  // The screen already has this mode and grid, so both calls leave it, the panel and the
  // current colour as they are.
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  console::seed_random(static_cast<double>(console::timer_seconds()));
  place_food();
  draw_playfield_box();
  // In the light green that place_food left.
  console::locate(1, 1);
  console::print_number(game.score, EndOfLine::yes);
}

void play_frame() {
  erase_tail();
  steer(console::poll_key());
  move_head();
  test_walls();
  shift_body();
  store_head();
  eat();
  draw_head();
  test_body();
  wait_out_frame();
}

void run_game() {
  // Over the menu screen that is showing, inside its empty box, in the menus' colour.
  console::locate(5, 5);
  console::input_number("Anna madon nopeus (1-100) :", state().speed);
  set_up_game();
  for (;;) play_frame();
}

}  // namespace game
