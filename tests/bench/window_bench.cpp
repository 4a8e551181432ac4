// The window's figures: how long a key-down takes to show on the presented picture, and the CPU
// that the main thread and the game thread use on a still title screen and during play.
// Run it with a display (for example under Xvfb); without one it uses SDL's offscreen driver.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "app/run.hpp"
#include "console/console.hpp"
#include "console/input.hpp"
#include "platform/sdl/window.hpp"
#include "platform/sdl/window_platform.hpp"
#include "sdl/pushed_keys.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::sdl::Window;
using platform::sdl::WindowPlatform;

void use_a_display() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
}

using testing_support::push_key;

double thread_cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The window on a display (or the offscreen driver); nothing, and the benchmark skipped, when it
// cannot be opened.
auto open_window(benchmark::State& state, WindowPlatform& machine) {
  use_a_display();
  std::string problem;
  // Other windows come and go on the benchmarks' display: the game plays on without the focus.
  platform::sdl::WindowOptions options;
  options.pause = false;
  auto window = Window::open(options, machine, problem);
  if (!window) state.SkipWithError(problem.c_str());
  return window;
}

// A game thread that does what the game's loops do: polls the keyboard and, for each key,
// paints the screen in one operation. Argument 1: through the console, which lets the thread
// sleep between keys; 0: without pause, as before the reads could idle. (scripts/benchmarks
// runs 0 with OpenGL too, for the figures of before.)
void BM_KeyDownToPresentedPicture(benchmark::State& state) {
  const bool idles = state.range(0) == 1;
  WindowPlatform machine(platform::sdl::push_wake_event);
  auto window = open_window(state, machine);
  if (!window) return;
  platform::Pixels video{};
  if (idles) console::start(machine);
  machine.attach_screen(video);
  std::thread game([&] {
    try {
      for (std::uint8_t colour = 1;;) {
        if (idles ? !console::poll_key().empty() : machine.take_key().has_value()) {
          machine.begin_screen_write();
          video.fill(colour);
          machine.end_screen_write();
          colour = static_cast<std::uint8_t>(colour % 15 + 1);
        }
      }
    } catch (const platform::ProgramExit&) {
    }
  });
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    // Keys come at any moment of the display's refresh: let some time pass first.
    const auto idle_until = Clock::now() + std::chrono::milliseconds(5 + latencies_ms.size() % 17);
    while (Clock::now() < idle_until) window->step(1);
    const auto shown = window->shown_generation();
    const auto start = Clock::now();
    push_key(SDL_SCANCODE_A, SDLK_a, "a");
    while (window->shown_generation() == shown) window->step(50);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    latencies_ms.push_back(took.count() * 1000);
  }
  machine.request_stop();
  game.join();
  window.reset();
  SDL_Quit();
  std::sort(latencies_ms.begin(), latencies_ms.end());
  state.counters["median_ms"] = latencies_ms[latencies_ms.size() / 2];
  state.counters["p95_ms"] = latencies_ms[latencies_ms.size() * 95 / 100];
  state.counters["max_ms"] = latencies_ms.back();
}
BENCHMARK(BM_KeyDownToPresentedPicture)
    ->ArgName("idles")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// The whole program in the window; `keys` are typed first, then the CPU time of both threads
// is measured over two seconds of wall time.
void measure_cpu(benchmark::State& state, const std::vector<std::pair<SDL_Scancode, char>>& keys) {
  WindowPlatform machine(platform::sdl::push_wake_event);
  auto window = open_window(state, machine);
  if (!window) return;
  std::atomic<bool> finished{false};
  std::thread game([&] {
    app::run_program(machine);
    finished.store(true);
  });
  clockid_t game_clock{};
  pthread_getcpuclockid(game.native_handle(), &game_clock);
  const auto serve_for = [&](std::chrono::milliseconds how_long) {
    const auto until = Clock::now() + how_long;
    while (Clock::now() < until && !finished.load()) window->step(50);
  };
  serve_for(std::chrono::milliseconds(300));
  for (const auto& [scancode, character] : keys) {
    const char text[2] = {character, '\0'};
    const SDL_Keycode keycode =
        character == '\r' ? SDL_Keycode{SDLK_RETURN} : SDL_Keycode{character};
    push_key(scancode, keycode, character == '\r' ? "" : text);
    serve_for(std::chrono::milliseconds(30));
  }
  serve_for(std::chrono::milliseconds(300));
  double main_cpu = 0, game_cpu = 0, wall = 0;
  std::uint64_t presents = 0;
  for (auto _ : state) {
    const double main_before = thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const double game_before = thread_cpu_seconds(game_clock);
    const auto presents_before = window->presents();
    const auto start = Clock::now();
    serve_for(std::chrono::milliseconds(2000));
    wall += std::chrono::duration<double>(Clock::now() - start).count();
    main_cpu += thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - main_before;
    game_cpu += thread_cpu_seconds(game_clock) - game_before;
    presents += window->presents() - presents_before;
  }
  const bool ended_early = finished.load();
  machine.request_stop();
  game.join();
  window.reset();
  SDL_Quit();
  if (ended_early) {
    state.SkipWithError("the game ended during the measurement");
    return;
  }
  state.counters["main_thread_cpu_%"] = 100 * main_cpu / wall;
  state.counters["game_thread_cpu_%"] = 100 * game_cpu / wall;
  state.counters["presents_per_s"] = static_cast<double>(presents) / wall;
}

// The title screen: nothing changes, the menu loop polls the keyboard without pause.
void BM_StillTitleScreenCpu(benchmark::State& state) { measure_cpu(state, {}); }
BENCHMARK(BM_StillTitleScreenCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// Play at speed 50: a frame every half second, the pacing loop reading the clock in between.
void BM_PlayCpu(benchmark::State& state) {
  measure_cpu(state, {{SDL_SCANCODE_1, '1'},
                      {SDL_SCANCODE_5, '5'},
                      {SDL_SCANCODE_0, '0'},
                      {SDL_SCANCODE_RETURN, '\r'}});
}
BENCHMARK(BM_PlayCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
