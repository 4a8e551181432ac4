// The final message and score over the play screen, the wait for a key press and the end.
#include "console/display.hpp"
#include "console/input.hpp"
#include "game/game.hpp"
#include "game/state.hpp"

namespace game {

void game_over() {
  using console::EndOfLine;
  console::set_color(14);
  console::locate(25, 15);
  // A short yellow line across the top of row 26, columns 26 and 27. The score line below
  // repaints the cells it covers, so only a one-digit score leaves a piece of it (column 27).
  console::draw_line(210, 200, 200, 200, console::kOmitted, console::kSolid, console::Box::no);
  console::print_text("GAME OVER", EndOfLine::yes);
  console::locate(26, 12);
  console::print_text("Sait", EndOfLine::no);
  console::print_number(state().score, EndOfLine::no);
  console::print_text("pistett\x84", EndOfLine::yes);
  // Keys still waiting (the Esc that ended the game, arrows typed ahead) do not end the wait.
  console::wait_key();
  console::end_program();
}

}  // namespace game
