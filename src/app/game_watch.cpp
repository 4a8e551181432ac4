// Following a run's game through its reads, and the game of a recording found by its replay.
#include "app/game_watch.hpp"

#include "app/run.hpp"
#include "app/watching.hpp"
#include "game/state.hpp"
#include "platform/printable.hpp"
#include "platform/record/playback.hpp"
#include "platform/record/recording_platform.hpp"

namespace app {
namespace {

// The set-up gives the snake its length; before it the state is as at program start.
bool game_set_up() { return game::state().length > 0; }

// A replay's event lines are not wanted here.
class Discard : public platform::record::TextSink {
 public:
  void write(std::string_view) override {}
};

}  // namespace

std::uint64_t GameWatch::key_downs_at_start() {
  const std::uint64_t count = inner_.key_downs_at_start();
  if (!over_ && game_set_up()) {
    over_ = true;
    if (on_game_over_) on_game_over_(game());
  }
  return count;
}

std::int64_t GameWatch::time_of_day_us() {
  const std::int64_t now = inner_.time_of_day_us();
  if (!over_ && game_set_up()) {
    if (last_clock_) duration_us_ += platform::record::clock_advance_us(*last_clock_, now);
    last_clock_ = now;
  }
  return now;
}

PlayedGame GameWatch::game() const {
  const game::GameState& state = game::state();
  if (!game_set_up()) return {};
  return PlayedGame{true, state.score, state.speed, duration_us_};
}

std::optional<PlayedGame> replay_game(std::string_view text, const std::string& name,
                                      std::string& message) {
  const auto recording = check_recording(text, name, message);
  if (!recording) return std::nullopt;
  Discard events;
  platform::record::ReplayPlatform machine(*recording, events);
  GameWatch watch(machine);
  Outcome outcome;
  try {
    outcome = run_program(watch);
  } catch (const platform::record::ReplayMismatch& mismatch) {
    message = replay_mismatch_message(name, mismatch);
    return std::nullopt;
  }
  const std::string difference = machine.compare_end(outcome.status, outcome.fatal_message);
  if (!difference.empty()) {
    message = platform::printable(name) +
              ": the replay went differently from the recording: " + difference;
    return std::nullopt;
  }
  return watch.game();
}

}  // namespace app
