// Test helper: a player on a virtual clock that plays one game from the title screen to a
// given score, by reading where the food is, and then runs into a wall.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "game/state.hpp"
#include "platform/platform.hpp"
#include "support/play_harness.hpp"

namespace testing_support {

// A machine on a virtual clock (each read 1 ms) that types the menu's keys and then steers
// the snake towards the food until it has the score it was given, and straight on from there
// into a wall. At game over it presses a key once the wait has begun.
class Autopilot : public platform::Platform {
 public:
  Autopilot(const std::string& speed, int score, std::int64_t start_ms)
      : target_(score), now_ms_(start_ms) {
    keys_.push_back({'1', 0x02});
    for (const char c : speed) {
      const std::uint8_t scan = c == '0' ? 0x0B : c >= '1' && c <= '9' ? 0x02 + (c - '1') : 0x34;
      keys_.push_back({static_cast<std::uint8_t>(c), scan});
    }
    keys_.push_back({'\r', 0x1C});
  }

  void attach_screen(const platform::Pixels&) override {}
  void discard_keys() override { keys_.clear(); }
  std::optional<platform::KeyPair> take_key() override {
    tick();
    const game::GameState& state = game::state();
    if (state.length > 0) return steer(state);
    if (keys_.empty()) return std::nullopt;
    const auto key = keys_.front();
    keys_.pop_front();
    return key;
  }
  std::uint64_t key_downs() override {
    tick();
    return waiting_ ? key_downs_ + 1 : key_downs_;
  }
  std::uint64_t key_downs_at_start() override {
    tick();
    // The key comes after the wait has begun.
    waiting_ = true;
    seen_score_ = game::state().score;
    return key_downs_;
  }
  std::int64_t time_of_day_us() override {
    tick();
    return now_ms_ % (platform::kMicrosecondsPerDay / 1000) * 1000;
  }
  void bell() override {}

  // The score the game had when its game-over screen waited; -1 when there was none.
  int seen_score() const { return seen_score_; }

 private:
  void tick() { ++now_ms_; }
  // A cell the head may enter: inside the field and off the snake.
  static bool free_cell(const game::GameState& state, int col, int row) {
    if (col < 2 || col > 37 || row < 3 || row > 57) return false;
    for (int i = 1; i <= state.length; ++i) {
      if (state.body(i).col == col && state.body(i).row == row) return false;
    }
    return true;
  }

  std::optional<platform::KeyPair> steer(const game::GameState& state) const {
    if (state.score >= target_) return std::nullopt;
    struct Move {
      float direction;
      int dcol, drow;
      platform::KeyPair key;
    };
    const Move moves[] = {{game::kRight, 1, 0, testing_support::kRightKey},
                          {game::kDown, 0, 1, testing_support::kDownKey},
                          {game::kLeft, -1, 0, testing_support::kLeftKey},
                          {game::kUp, 0, -1, testing_support::kUpKey}};
    const int col = static_cast<int>(state.head_col), row = static_cast<int>(state.head_row);
    const Move* best = nullptr;
    int best_distance = 0;
    for (const Move& move : moves) {
      // Not straight back, and not into the wall or the body.
      if (std::abs(move.direction - state.direction) == 2) continue;
      if (!free_cell(state, col + move.dcol, row + move.drow)) continue;
      const int distance = std::abs(state.food_col - (col + move.dcol)) +
                           std::abs(state.food_row - (row + move.drow));
      if (best == nullptr || distance < best_distance) {
        best = &move;
        best_distance = distance;
      }
    }
    if (best == nullptr || best->direction == state.direction) return std::nullopt;
    return best->key;
  }

  std::deque<platform::KeyPair> keys_;
  int target_;
  std::int64_t now_ms_;
  std::uint64_t key_downs_ = 0;
  bool waiting_ = false;
  int seen_score_ = -1;
};

// A recording of one game played by the Autopilot.
std::string autopilot_recording(const std::string& speed, int score, std::int64_t start_ms);

}  // namespace testing_support
