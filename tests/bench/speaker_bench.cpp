// The speaker's figures: how long a tone takes from the request to its first samples, with the
// device open and with it closed in silence (the speaker opens it for the tone). Through SDL's
// dummy audio driver, which plays at a real device's pace: what it measures is the speaker's own
// part, not a sound server's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sdl/speaker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// range(0): 1 with the device closed before each tone, 0 with it open.
void BM_ToneStart(benchmark::State& state) {
  const bool closed = state.range(0) == 1;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string problem;
  // Closed after 20 ms of silence; open for good for the other case.
  auto speaker = platform::sdl::Speaker::open(
      problem, closed ? std::chrono::milliseconds(20) : std::chrono::milliseconds(3'600'000));
  if (!speaker) {
    state.SkipWithError(("no sound device: " + problem).c_str());
    return;
  }
  for (auto _ : state) {
    // Each tone after the last one and its rest are over (and the device closed, if asked).
    while (!speaker->generator().quiet() || (closed && speaker->device_open())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto started = speaker->generator().tones_started();
    const auto start = Clock::now();
    speaker->request(platform::sdl::kRefusedKeyTone);
    while (speaker->generator().tones_started() == started) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  speaker.reset();
  SDL_Quit();
}
BENCHMARK(BM_ToneStart)
    ->ArgName("device_closed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
