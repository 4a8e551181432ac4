// The game's set-up and one frame of play, apart from the speed prompt so that tests can drive
// a game frame by frame.
#pragma once

namespace game {

// Everything between the speed prompt and the first frame: the cleared screen and redrawn
// panel, the starting state, the seed from the clock, the first food, the box and the score.
void set_up_game();
// One frame: tail erase, one key, steering, move, walls, shift, meal, head disc, body test and
// the wait. Returns while the snake lives; every end of the game goes through game_over.
void play_frame();

}  // namespace game
