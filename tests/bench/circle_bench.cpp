// The head disc is drawn every frame; a fill of the whole empty screen must still take only a
// few milliseconds.
#include <benchmark/benchmark.h>

#include <sstream>

#include "console/console.hpp"
#include "console/display.hpp"
#include "platform/headless/script_platform.hpp"

namespace {

struct Screen {
  Screen() {
    console::start(machine);
    console::set_screen_mode(12);
    console::set_text_size(80, 60);
  }
  std::istringstream script{""};
  std::ostringstream events;
  platform::headless::ScriptPlatform machine{script, events};
};

void BM_HeadDisc(benchmark::State& state) {
  Screen screen;
  console::set_color(14);
  for (auto _ : state) {
    console::locate(30, 20);
    console::print_text(" ", console::EndOfLine::no);  // the tail erase: an empty cell again
    console::draw_circle(156.0f, 236.0f, 2.0f, console::kOmitted);
    console::flood_fill(156.0f, 236.0f, console::kOmitted, console::kOmitted);
  }
}
BENCHMARK(BM_HeadDisc);

// Paint and border colours equal (as the game fills) and different (a separate visited mark).
void BM_FillWholeScreen(benchmark::State& state) {
  Screen screen;
  const auto border = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    console::clear_screen();
    state.ResumeTiming();
    console::flood_fill(320.0f, 240.0f, 4, border);
  }
}
BENCHMARK(BM_FillWholeScreen)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace
