// A long run of random play: 100,000 frames of random keys at speed 101 on the virtual clock,
// across as many games as it takes, with the game state checked after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "game/state.hpp"
#include "support/play_harness.hpp"

namespace {

using game::state;
using platform::KeyPair;
using testing_support::Game;

// What must hold after every frame of a game that goes on: the snake's cells lie inside the
// playfield, the only unset ones are at its tail end (not yet reached, or just grown), the food
// lies where the rolls can put it, and the score follows the length while the table has room.
// An empty string when all holds.
std::string broken_invariant() {
  const game::GameState& game = state();
  if (game.length < 5 || game.length > game::SnakeBody::kCells) {
    return "length " + std::to_string(game.length);
  }
  if (game.score != game.length - 5) {
    return "score " + std::to_string(game.score) + " length " + std::to_string(game.length);
  }
  bool unset_seen = false;
  for (int i = 1; i <= game.length; ++i) {
    const game::Cell cell = game.body(i);
    const bool set = cell.col > 0 && cell.row > 0;
    if (set && unset_seen) return "cell " + std::to_string(i) + " set after an unset one";
    if (!set && i == 1) return "the head's cell is unset";
    unset_seen = unset_seen || !set;
    if (set && (cell.col < 2 || cell.col > 37 || cell.row < 3 || cell.row > 57)) {
      return "cell " + std::to_string(i) + " at " + std::to_string(cell.col) + "," +
             std::to_string(cell.row);
    }
  }
  if (game.food_col < 2 || game.food_col > 32 || game.food_row < 3 || game.food_row > 57) {
    return "food at " + std::to_string(game.food_col) + "," + std::to_string(game.food_row);
  }
  if (game.head_col != game.body(1).col || game.head_row != game.body(1).row) {
    return "head and first cell differ";
  }
  return {};
}

// The arrow towards the food, column first; a turn aside when that would be straight back.
KeyPair towards_food() {
  const game::GameState& game = state();
  KeyPair want = game.food_col > game.head_col   ? testing_support::kRightKey
                 : game.food_col < game.head_col ? testing_support::kLeftKey
                 : game.food_row > game.head_row ? testing_support::kDownKey
                                                 : testing_support::kUpKey;
  const bool back = (want == testing_support::kRightKey && game.direction == game::kLeft) ||
                    (want == testing_support::kLeftKey && game.direction == game::kRight) ||
                    (want == testing_support::kDownKey && game.direction == game::kUp) ||
                    (want == testing_support::kUpKey && game.direction == game::kDown);
  if (back) {
    want = (game.direction == game::kLeft || game.direction == game::kRight)
               ? (game.head_row > 30 ? testing_support::kUpKey : testing_support::kDownKey)
               : (game.head_col > 20 ? testing_support::kLeftKey : testing_support::kRightKey);
  }
  return want;
}

TEST(LongRun, RandomPlayKeepsTheSnakeInsideAndTheScoreWithTheLength) {
  constexpr int kFrames = 100'000;
  constexpr int kMaxFramesPerGame = 20'000;
  std::mt19937 random(20'260'101);
  const KeyPair keys[] = {testing_support::kLeftKey,  testing_support::kUpKey,
                          testing_support::kRightKey, testing_support::kDownKey,
                          KeyPair{'1', 0x02},         KeyPair{'a', 0x1E}};
  std::uniform_int_distribution<int> pick(0, 5);
  std::bernoulli_distribution chase(0.5);  // half the games go after the food, with some noise
  std::bernoulli_distribution wild(0.3), noise(0.03);

  int frames = 0, games = 0, longest = 0, best_score = 0, meals_seen = 0;
  while (frames < kFrames) {
    // Each game on its own clock start, so each has its own seed.
    Game game(101, testing_support::kNoonMs + 7'919LL * games);
    ++games;
    game.machine().read_limit = 10LL * kMaxFramesPerGame;
    const bool chasing = chase(random);
    while (frames < kFrames && game.frames() < kMaxFramesPerGame) {
      const int before = state().score;
      bool alive;
      if (chasing ? noise(random) : wild(random)) {
        alive = game.frame({keys[pick(random)]});
      } else if (chasing) {
        alive = game.frame({towards_food()});
      } else {
        alive = game.frame();
      }
      ++frames;
      if (!alive) break;
      if (state().score > before) ++meals_seen;
      const std::string broken = broken_invariant();
      ASSERT_EQ(broken, "") << "game " << games << " frame " << game.frames();
    }
    longest = std::max(longest, game.frames());
    best_score = std::max(best_score, static_cast<int>(state().score));
  }
  EXPECT_GT(games, 1);
  EXPECT_GT(meals_seen, 0) << "the run should include meals";
  RecordProperty("games", games);
  RecordProperty("longest_game", longest);
  RecordProperty("best_score", best_score);
}

}  // namespace
