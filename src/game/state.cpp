// The game's one state.
#include "game/state.hpp"

namespace game {
namespace {
GameState the_state;
}

GameState& state() { return the_state; }

void reset_state() { the_state = GameState{}; }

}  // namespace game
