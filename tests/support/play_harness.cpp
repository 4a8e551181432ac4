// In-process games driven frame by frame on a virtual clock, for the game's tests.
#include "support/play_harness.hpp"

#include "console/console.hpp"
#include "console/display.hpp"
#include "game/play.hpp"
#include "game/state.hpp"
#include "platform/headless/screen_text.hpp"

namespace testing_support {

// Plays the game inside the test process, on a machine whose time moves on by 1 ms whenever the
// keyboard or the clock is read. start_run binds that machine to the console and resets the global
// game state, so it has to come before frames are played or a snake is laid. Game::frame queues
// keys and runs one frame, which takes them back through take_key; the functions at the end then
// judge the pixels left on the screen.
void PlayPlatform::tick() {
  ++now_ms_;
  // With a limit of 3 the fourth read throws. Hung is no ProgramExit, so Game::frame lets it pass
  // up to the test.
  if (++reads_ > read_limit) throw Hung{};
}

std::optional<platform::KeyPair> PlayPlatform::take_key() {
  tick();
  if (keys_.empty()) return std::nullopt;
  const platform::KeyPair key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint64_t PlayPlatform::key_downs() {
  tick();
  // The first call copies the screen, which later drawing would change, and returns the plain
  // count as a baseline. Later calls each add one: after two typed keys the answers are 2, 3, 4.
  if (!wait_screen) {
    wait_screen = *screen_;
    return key_downs_;
  }
  return ++key_downs_;  // a key pressed once the wait has begun
}

std::int64_t PlayPlatform::time_of_day_us() {
  tick();
  // Wraps at midnight in milliseconds, then scales to microseconds: a start at 86,399,999 ms and
  // one read give 0.
  return (start_of_day_ms_ + now_ms_) % (platform::kMicrosecondsPerDay / 1000) * 1000;
}

void PlayPlatform::bell() {
  ++beeps_;
  if (on_bell) on_bell();
}

void PlayPlatform::type(platform::KeyPair key) {
  ++key_downs_;
  keys_.push_back(key);
}

void start_run(PlayPlatform& machine) {
  console::start(machine);
  game::reset_state();
  console::clear_screen();
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  console::set_color(15);
}

Game::Game(float speed, std::int64_t clock_ms) : machine_(clock_ms) {
  start_run(machine_);
  // Set after start_run, which resets the state, and before set_up_game, so that the set-up
  // already finds the speed.
  game::state().speed = speed;
  game::set_up_game();
}

const platform::Pixels& Game::screen() const { return console::display().pixels; }

bool Game::frame(std::initializer_list<platform::KeyPair> keys) {
  if (over_) return false;
  for (const auto& key : keys) machine_.type(key);
  ++frames_;
  try {
    game::play_frame();
  } catch (const platform::ProgramExit&) {
    // The game leaves by this exception; from here on frame returns false without typing its keys
    // or counting.
    over_ = true;
  }
  return !over_;
}

void Game::play_out(int limit) {
  for (int i = 0; i < limit && frame(); ++i) {
  }
}

void lay_snake(const std::vector<game::Cell>& newest_first, float direction) {
  game::GameState& state = game::state();
  for (std::size_t i = 0; i < newest_first.size(); ++i) {
    const game::Cell cell = newest_first[i];
    state.body(static_cast<int>(i) + 1) = cell;
    console::set_color(14);
    // The middle of an 8-pixel cell: column 3 covers x 16 to 23 and gives 20.
    const auto x = static_cast<float>(8 * cell.col - 4), y = static_cast<float>(8 * cell.row - 4);
    console::draw_circle(x, y, 2, console::kOmitted);
    console::flood_fill(x, y, console::kOmitted, console::kOmitted);
  }
  state.length = static_cast<std::int16_t>(newest_first.size());
  state.score = static_cast<std::int16_t>(state.length - 5);
  state.head_col = newest_first.front().col;
  state.head_row = newest_first.front().row;
  state.direction = direction;
}

int pixel(const platform::Pixels& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * platform::kScreenWidth + static_cast<std::size_t>(x)];
}

namespace {

// The head disc: a 5x5 square without its corners, at pixel rows and columns 2 to 6 of its cell.
bool in_disc(int dx, int dy) {
  if (dx < 2 || dx > 6 || dy < 2 || dy > 6) return false;
  const bool corner = (dx == 2 || dx == 6) && (dy == 2 || dy == 6);
  return !corner;
}

}  // namespace

bool shows_disc(const platform::Pixels& pixels, int row, int col) {
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      // Cells count from 1, so row 3, column 2 starts at x 8, y 16. Pixels outside the disc are
      // not looked at.
      if (in_disc(dx, dy) && pixel(pixels, 8 * (col - 1) + dx, 8 * (row - 1) + dy) != 14) {
        return false;
      }
    }
  }
  return true;
}

bool shows_only_disc(const platform::Pixels& pixels, int row, int col) {
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      const int want = in_disc(dx, dy) ? 14 : 0;
      if (pixel(pixels, 8 * (col - 1) + dx, 8 * (row - 1) + dy) != want) return false;
    }
  }
  return true;
}

bool is_blank(const platform::Pixels& pixels, int row, int col) {
  return platform::headless::cell_colour(pixels, row, col) == 0;
}

bool shows_char(const platform::Pixels& pixels, int row, int col, std::uint8_t byte, int colour) {
  const auto shown = platform::headless::cell_character(pixels, row, col);
  if (!shown || *shown != byte) return false;
  // A space lights no pixel, so there is no text colour to compare.
  return byte == ' ' || platform::headless::cell_colour(pixels, row, col) == colour;
}

bool shows_text(const platform::Pixels& pixels, int row, int col, std::string_view text,
                int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!shows_char(pixels, row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
                    colour)) {
      return false;
    }
  }
  return true;
}

}  // namespace testing_support
