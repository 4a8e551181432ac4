// How fast the headless mode plays: virtual seconds of play per real second in a scripted game
// at speed 50 (a whole game, from "1" to the key after game over), and frames per real second
// of a snake running round a block at speed 101, in-process.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "app/run.hpp"
#include "support/play_harness.hpp"

namespace {

// The virtual time of the run's "exit" event, in seconds.
double exit_time(const std::string& events) {
  const auto at = events.rfind("exit 0 ");
  if (at == std::string::npos) return 0;
  return std::stod(events.substr(at + 7));
}

// A whole game at speed 50: straight down to the bottom wall, where frame 28 ends it after 27
// waits of about 0.55 s (14.8 s), then the game-over screen until the key at 15 s.
void BM_ScriptedGameAtSpeed50(benchmark::State& state) {
  const std::string script =
      "clock 12:00:00.00\nkey 1\ntype 50\nkey enter\nwait 15\nkey space\nwait 0.1\n";
  double virtual_seconds = 0;
  for (auto _ : state) {
    std::istringstream in(script);
    std::ostringstream out, err;
    if (app::run_script(in, out, err) != 0) state.SkipWithError("the run failed");
    virtual_seconds += exit_time(out.str());
  }
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptedGameAtSpeed50)->Unit(benchmark::kMillisecond);

// Frames with no wait: the frame's own work (erase, poll, move, shift, disc, body test).
void BM_FramesRoundABlockAtSpeed101(benchmark::State& state) {
  testing_support::Game game(101);
  const platform::KeyPair lap[] = {testing_support::kDownKey, testing_support::kDownKey,
                                   testing_support::kLeftKey, testing_support::kUpKey,
                                   testing_support::kUpKey,   testing_support::kRightKey};
  std::size_t step = 0;
  for (auto _ : state) {
    if (!game.frame({lap[step]})) {
      state.SkipWithError("the snake died");
      break;
    }
    step = (step + 1) % 6;
    game.machine().read_limit += 3;  // no budget: the benchmark decides how long it runs
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesRoundABlockAtSpeed101);

}  // namespace
