// The game's one state: the snake's cells, its head, direction, speed, score and the food.
#pragma once

#include <array>
#include <cstdint>

namespace game {

// One text-grid position, counted from 1; unset while either part is 0 or less.
struct Cell {
  std::int16_t col = 0;
  std::int16_t row = 0;
};

// The snake's cells, indexed 1 to 1000: the head first, then the cells it held before.
class SnakeBody {
 public:
  static constexpr int kCells = 1000;
  Cell& operator()(int index) { return cells_.at(static_cast<std::size_t>(index - 1)); }
  const Cell& operator()(int index) const { return cells_.at(static_cast<std::size_t>(index - 1)); }

 private:
  std::array<Cell, kCells> cells_{};
};

// Direction codes.
inline constexpr float kRight = 1, kDown = 2, kLeft = 3, kUp = 4;

struct GameState {
  SnakeBody body;
  std::int16_t length = 0;
  std::int16_t score = 0;
  std::int16_t food_col = 0;
  std::int16_t food_row = 0;
  float head_col = 0;
  float head_row = 0;
  float direction = 0;
  float speed = 0;
  float growth_per_food = 0;
  float score_per_food = 0;
};

// The state of the run, as it stands at program start until run_game sets it up.
GameState& state();
// Back to the program-start state, for a new run in the same process.
void reset_state();

}  // namespace game
