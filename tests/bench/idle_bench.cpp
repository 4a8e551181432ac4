// The window's figures for a game thread that sleeps in its reads: how late each frame of play
// ends after its tick, and that speeds of 101 and more never sleep.
// Run it with a display (for example under Xvfb); without one it uses SDL's offscreen driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "platform/sdl/window_loop.hpp"
#include "platform/timer_ticks.hpp"
#include "sdl/pushed_keys.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::KeyPair;
using platform::Pixels;
using platform::Platform;
using testing_support::push_key;

void use_a_display() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

void push_quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// Types the speed at the title screen and watches the frames of play between the game and the
// window platform: a frame ends with the last clock read before the next frame's keyboard
// poll. Steers the snake round a small square so that it lives, and ends the run after
// `frames` frames or at game over.
class FrameWatcher : public Platform {
 public:
  // `busy`: the reads are passed on but never the idles, so the game polls without pause as
  // it did before it could idle.
  FrameWatcher(Platform& inner, std::string speed, int frames, bool steer, bool busy)
      : inner_(inner),
        speed_(std::move(speed)),
        frames_wanted_(frames),
        steer_(steer),
        busy_(busy) {}

  void attach_screen(const Pixels& pixels) override { inner_.attach_screen(pixels); }
  void begin_screen_write() override { inner_.begin_screen_write(); }
  void end_screen_write() override { inner_.end_screen_write(); }
  void restore_screen() override { inner_.restore_screen(); }
  std::optional<KeyPair> take_key() override {
    if (!typed_) type_speed();
    if (clock_reads_ >= 2) end_frame();
    clock_reads_ = 0;
    return inner_.take_key();
  }
  void discard_keys() override { inner_.discard_keys(); }
  std::uint64_t key_downs() override {
    // Only the wait at game over reads the count.
    if (!over_) {
      over_ = true;
      push_quit();
    }
    return inner_.key_downs();
  }
  std::int64_t time_of_day_us() override {
    const std::int64_t now = inner_.time_of_day_us();
    previous_us_ = last_us_;
    last_us_ = now;
    ++clock_reads_;
    return now;
  }
  void idle(std::optional<std::int64_t> wake_at_us) override {
    if (!over_ && frames_ > 0) ++idles_in_play_;
    if (!busy_) inner_.idle(wake_at_us);
  }
  void bell() override { inner_.bell(); }

  const std::vector<double>& lateness_us() const { return lateness_us_; }
  int frames() const { return frames_; }
  int skipped_ticks() const { return skipped_ticks_; }
  long idles_in_play() const { return idles_in_play_; }
  bool over() const { return over_; }
  // From the end of the first frame to the end of the last.
  double play_seconds() const {
    return std::chrono::duration<double>(last_frame_ended_ - first_frame_ended_).count();
  }

 private:
  void type_speed() {
    typed_ = true;
    push_key(SDL_SCANCODE_1, SDLK_1, "1");
    for (const char c : speed_) {
      const char text[2] = {c, '\0'};
      const SDL_Scancode code = c == '.'   ? SDL_SCANCODE_PERIOD
                                : c == '0' ? SDL_SCANCODE_0
                                           : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
      push_key(code, static_cast<SDL_Keycode>(c), text);
    }
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, "");
  }

  void end_frame() {
    ++frames_;
    last_frame_ended_ = Clock::now();
    if (frames_ == 1) first_frame_ended_ = last_frame_ended_;
    const std::int64_t tick = platform::tick_of(last_us_);
    const std::int64_t before = platform::tick_of(previous_us_);
    lateness_us_.push_back(static_cast<double>(last_us_ - platform::first_us_of_tick(tick)));
    // The reading before the last one did not end the wait: the busy loop, which reads every
    // tick, ends it in the same tick as long as no tick went by unread in between.
    if ((tick - before + platform::kTicksPerDay) % platform::kTicksPerDay > 1) ++skipped_ticks_;
    if (steer_ && frames_ % 7 == 0) {
      static constexpr SDL_Scancode kTurns[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP,
                                                SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN};
      static constexpr SDL_Keycode kKeys[] = {SDLK_LEFT, SDLK_UP, SDLK_RIGHT, SDLK_DOWN};
      const int turn = (frames_ / 7 - 1) % 4;
      push_key(kTurns[turn], kKeys[turn], "");
    }
    if (frames_ == frames_wanted_) push_quit();
  }

  Platform& inner_;
  const std::string speed_;
  const int frames_wanted_;
  const bool steer_;
  const bool busy_;
  bool typed_ = false;
  bool over_ = false;
  int clock_reads_ = 0;
  std::int64_t last_us_ = 0;
  std::int64_t previous_us_ = 0;
  int frames_ = 0;
  int skipped_ticks_ = 0;
  long idles_in_play_ = 0;
  std::vector<double> lateness_us_;
  Clock::time_point first_frame_ended_{};
  Clock::time_point last_frame_ended_{};
};

// Runs the whole program in the window at `speed` for `frames` frames of play.
template <typename Report>
void run_watched(benchmark::State& state, const std::string& speed, int frames, bool steer,
                 bool busy, Report report) {
  use_a_display();
  // The benchmarks' display has other windows, which take the focus: the game plays on.
  platform::sdl::WindowOptions options;
  options.pause = false;
  for (auto _ : state) {
    std::ostringstream err;
    std::optional<FrameWatcher> watched;
    const int status = platform::sdl::run_window(
        options,
        [&](Platform& machine) {
          watched.emplace(machine, speed, frames, steer, busy);
          const app::Outcome outcome = app::run_program(*watched);
          return platform::sdl::ProgramEnd{outcome.status, outcome.fatal_message};
        },
        err);
    if (status != 0 || !watched) {
      state.SkipWithError(("the window did not run: " + err.str()).c_str());
      return;
    }
    report(*watched);
  }
}

// 500 frames at speed 50, 100 and 100.5 (the first argument is ten times the speed): each
// frame's lateness after the first microsecond of the tick it ended in; with the second
// argument 1, polling without pause, for the same figures as before.
void BM_PacingLateness(benchmark::State& state) {
  const std::int64_t tenths = state.range(0);
  std::string speed = std::to_string(tenths / 10);
  if (tenths % 10 != 0) speed += "." + std::to_string(tenths % 10);
  const bool busy = state.range(1) == 1;
  run_watched(state, speed, 500, /*steer=*/true, busy, [&](const FrameWatcher& watched) {
    if (watched.over()) state.SkipWithError("the snake died before the last frame");
    const auto& late = watched.lateness_us();
    state.counters["frames"] = watched.frames();
    state.counters["median_late_us"] = percentile(late, 0.5);
    state.counters["p99_late_us"] = percentile(late, 0.99);
    state.counters["max_late_us"] = percentile(late, 1.0);
    state.counters["other_tick"] = watched.skipped_ticks();
  });
}
BENCHMARK(BM_PacingLateness)
    ->ArgNames({"speed_x10", "busy"})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({1005, 0})
    ->Args({1000, 1})
    ->Args({1005, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Speeds of 101 and more: no pacing wait, so the game thread never sleeps during play; the
// snake runs straight into the wall as fast as the frames go.
void BM_FlatOut(benchmark::State& state) {
  const std::string speed = std::to_string(state.range(0));
  run_watched(state, speed, 1'000'000, /*steer=*/false, /*busy=*/false,
              [&](const FrameWatcher& watched) {
                state.counters["frames"] = watched.frames();
                state.counters["idles_in_play"] = static_cast<double>(watched.idles_in_play());
                state.counters["frames_per_s"] =
                    (watched.frames() - 1) / std::max(watched.play_seconds(), 1e-9);
              });
}
BENCHMARK(BM_FlatOut)
    ->ArgName("speed")
    ->Arg(101)
    ->Arg(150)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
