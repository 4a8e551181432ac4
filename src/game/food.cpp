// Food placement: a roll, one pass over the snake's cells with a re-roll for each cell hit, then
// the mark and the beep.
#include "console/display.hpp"
#include "console/input.hpp"
#include "game/game.hpp"
#include "game/reals.hpp"
#include "game/state.hpp"

namespace game {
namespace {

// round(scale * u + offset) for a fresh random value u. The product and the sum of the
// single-precision u and the small constants are exact in double precision.
std::int16_t roll(double scale, double offset) {
  return to_int16(scale * static_cast<double>(console::random_unit()) + offset);
}

}  // namespace

void place_food() {
  GameState& game = state();
  game.food_col = roll(30, 2);
  game.food_row = roll(54, 3);
  // One pass that never restarts: a re-rolled position is compared only with the cells after
  // the one it replaced, so the food can still land on a cell already passed. The help screen
  // tells the player what to do when the food vanishes under the snake.
  const int limit = game.length;
  for (int i = 1; i <= limit; ++i) {
    const Cell& cell = game.body(i);
    if (cell.col == game.food_col && cell.row == game.food_row) {
      game.food_col = roll(20, 2);
      game.food_row = roll(40, 3);
    }
  }
  console::set_color(10);
  console::locate(game.food_row, game.food_col);
  console::print_text("\xF8", console::EndOfLine::yes);  // the food mark, a degree sign
  console::beep();
}

}  // namespace game
