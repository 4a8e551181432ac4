// What a run shows of its game: whether one was played, its score, the speed typed and how long
// it lasted, seen from the reads the game makes; and the verified game of a recording, found by
// replaying it with every check of --replay.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace app {

// A game as the run played it.
struct PlayedGame {
  bool played = false;  // the speed was typed and the game set up (no game: quit from a menu)
  int score = 0;        // as the game showed it
  float speed = 0;      // the number as the game took it
  std::int64_t duration_us = 0;  // by the game's clock, from the set-up to its last clock read
};

// Between the console and the platform under it: passes every call through and follows the
// game. The game state is the run's own, read on the thread that runs the game.
class GameWatch : public platform::Platform {
 public:
  // `on_game_over` is called once, on the game thread, when the game-over screen starts its
  // wait for a key.
  explicit GameWatch(platform::Platform& inner,
                     std::function<void(const PlayedGame&)> on_game_over = {})
      : inner_(inner), on_game_over_(std::move(on_game_over)) {}

  void attach_screen(const platform::Pixels& pixels) override { inner_.attach_screen(pixels); }
  void begin_screen_write() override { inner_.begin_screen_write(); }
  void end_screen_write() override { inner_.end_screen_write(); }
  void restore_screen() override { inner_.restore_screen(); }
  std::optional<platform::KeyPair> take_key() override { return inner_.take_key(); }
  void discard_keys() override { inner_.discard_keys(); }
  std::uint64_t key_downs() override { return inner_.key_downs(); }
  // The game-over screen's wait for a key is the one wait that begins with this read once a
  // game is set up.
  std::uint64_t key_downs_at_start() override;
  std::int64_t time_of_day_us() override;
  void idle(std::optional<std::int64_t> wake_at_us) override { inner_.idle(wake_at_us); }
  void bell() override { inner_.bell(); }
  void set_title(const std::string& title) override { inner_.set_title(title); }

  // The game as it stands now.
  PlayedGame game() const;

 private:
  platform::Platform& inner_;
  std::function<void(const PlayedGame&)> on_game_over_;
  bool over_ = false;
  std::optional<std::int64_t> last_clock_;
  std::int64_t duration_us_ = 0;
};

// Replays the recording `text` (named `name` in messages) headless with every check of
// --replay and returns its game; nothing, with --replay's one-line message in `message`, when
// the recording is refused or the replay goes differently from it.
std::optional<PlayedGame> replay_game(std::string_view text, const std::string& name,
                                      std::string& message);

}  // namespace app
