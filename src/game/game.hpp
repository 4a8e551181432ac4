// The game's routines. Every run ends in end_program, so the screens and the game never return;
// place_food and the drawing of the pieces the screens share return to their callers.
#pragma once

#include <string_view>

namespace game {

// The program's entry: the title screen and its menu.
[[noreturn]] void main_menu();
// The help screen, drawn afresh on every "2".
[[noreturn]] void show_help();
// The speed prompt, the set-up and the frame loop of one game.
[[noreturn]] void run_game();
// Chooses, marks and announces the position of the food.
void place_food();
// The final message and score, a wait for a key press, and the end.
[[noreturn]] void game_over();

// The pieces that the menu screens and the play screen share.
// The four lines of the menu panel at column 45, with the given title line.
void draw_menu_panel(std::string_view title);
// The red outline of the playfield, from pixel (7, 15) to pixel (300, 457); its sides run
// through the wall cells.
void draw_playfield_box();
}  // namespace game
