// poll_key and timer_seconds are called in tight loops without pause: they must return at once.
// Measured over a bare machine (the console's own work) and over the headless platform.
#include <benchmark/benchmark.h>

#include <sstream>

#include "console/console.hpp"
#include "console/input.hpp"
#include "platform/headless/script_platform.hpp"

namespace {

// A machine with an empty keyboard and a clock that moves on a millisecond per reading.
class BareMachine : public platform::Platform {
 public:
  void attach_screen(const platform::Pixels&) override {}
  std::optional<platform::KeyPair> take_key() override { return std::nullopt; }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return 0; }
  std::int64_t time_of_day_us() override {
    now_us_ = (now_us_ + 1000) % platform::kMicrosecondsPerDay;
    return now_us_;
  }
  void bell() override {}

 private:
  std::int64_t now_us_ = 0;
};

// A script that lets virtual time run for years without keys.
struct Headless {
  std::istringstream script{"wait 999999999\n"};
  std::ostringstream events;
  platform::headless::ScriptPlatform machine{script, events};
};

void BM_PollKeyBare(benchmark::State& state) {
  BareMachine machine;
  console::start(machine);
  for (auto _ : state) benchmark::DoNotOptimize(console::poll_key());
}
BENCHMARK(BM_PollKeyBare);

void BM_TimerSecondsBare(benchmark::State& state) {
  BareMachine machine;
  console::start(machine);
  for (auto _ : state) benchmark::DoNotOptimize(console::timer_seconds());
}
BENCHMARK(BM_TimerSecondsBare);

// The platform's own read: through the console, the third empty poll in a row lets the
// platform idle, which skips the script's whole wait at once.
void BM_PollKeyHeadless(benchmark::State& state) {
  Headless headless;
  console::start(headless.machine);
  for (auto _ : state) benchmark::DoNotOptimize(headless.machine.take_key());
}
BENCHMARK(BM_PollKeyHeadless);

void BM_TimerSecondsHeadless(benchmark::State& state) {
  Headless headless;
  console::start(headless.machine);
  for (auto _ : state) benchmark::DoNotOptimize(console::timer_seconds());
}
BENCHMARK(BM_TimerSecondsHeadless);

}  // namespace
