// The animated GIF of a recorded game: how long the export takes and how big the file is.
// Budget: a 25 s game at speed 50 in at most 0.5 s and 100 KB; a 60 s game at speed 100 is
// reported beside it. The games are played headless by a script that steers round a square.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/record_mode.hpp"
#include "support/recorded_game.hpp"
#include "support/recording_text.hpp"

namespace {

// The seconds of play between the recording's first and last clock reads.
double played_seconds(const std::string& recording) {
  const auto [first, last] = testing_support::clock_span(recording);
  return static_cast<double>(last - first) / 1e6;
}

void BM_GifExport(benchmark::State& state) {
  const int speed = static_cast<int>(state.range(0));
  const auto seconds = static_cast<double>(state.range(1));
  const std::string recording =
      testing_support::record_game(testing_support::steered_game_script(speed, seconds)).recording;
  const auto path = std::filesystem::temp_directory_path() /
                    ("kiemura_gif_bench_" + std::to_string(::getpid()) + ".gif");
  for (auto _ : state) {
    std::istringstream in(recording);
    std::ostringstream out, err;
    if (app::run_replay_to_gif(in, "game.rec", path.string(), out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  std::error_code ignored;
  state.counters["game_s"] = played_seconds(recording);
  state.counters["recording_KB"] = static_cast<double>(recording.size()) / 1000.0;
  state.counters["gif_KB"] =
      static_cast<double>(std::filesystem::file_size(path, ignored)) / 1000.0;
  std::filesystem::remove(path, ignored);
}
BENCHMARK(BM_GifExport)
    ->ArgNames({"speed", "s"})
    ->Args({50, 25})
    ->Args({100, 60})
    ->Unit(benchmark::kMillisecond);

// The page's link to a game holds the recording compressed (deflate-raw, as the browser's
// CompressionStream makes it at zlib's default level) in base64url: how long that part is for
// a game of 30 s and of 2 min at speed 70. The page offers the link under 16 KB.
void BM_GameLink(benchmark::State& state) {
  const auto seconds = static_cast<double>(state.range(0));
  const std::string recording =
      testing_support::record_game(testing_support::steered_game_script(70, seconds)).recording;
  std::size_t packed = 0;
  for (auto _ : state) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, recording.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(recording.data()));
    stream.avail_in = static_cast<uInt>(recording.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    packed = stream.total_out;
    deflateEnd(&stream);
  }
  state.counters["game_s"] = played_seconds(recording);
  state.counters["recording_KB"] = static_cast<double>(recording.size()) / 1000.0;
  // Four base64url characters for every three bytes, without padding.
  state.counters["link_KB"] = static_cast<double>((packed * 4 + 2) / 3) / 1000.0;
}
BENCHMARK(BM_GameLink)->ArgNames({"s"})->Arg(30)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace
