// Every game played in the window recorded and, when the run is over, replayed and kept among
// the best games; the window's title at game over says how the game stands against them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/best_games.hpp"
#include "app/game_watch.hpp"
#include "app/run.hpp"
#include "app/window_settings.hpp"
#include "platform/platform.hpp"
#include "platform/record/recording_format.hpp"

namespace app {

// Whether the run's game goes into the table (--no-keep: not).
enum class Keep { yes, no };

// What the title says while the game-over screen waits for its key, against `table` (best
// first): "Kiemura: 42 points — a new best at speed 60" or
// "Kiemura: 42 points (best at speed 60: 57)".
std::string game_over_title(const PlayedGame& game, const std::vector<KeptGame>& table);

// One run in the window, recorded in memory beside any --record file.
class KeptRun {
 public:
  // Reads the table as it stands, for the title at game over; problems go to `err`.
  KeptRun(Keep keep, std::ostream& err);

  // Runs the program on `machine` (on the game thread), recorded, and into `also` too when
  // given.
  Outcome run(platform::Platform& machine, std::ostream* also);
  // After the window is down: the recording replayed, and its game kept when it was one. A
  // folder that cannot take it is said in one line on `err` and stays as it was.
  void keep_game(std::ostream& err);

 private:
  Keep keep_;
  std::string folder_;
  std::vector<KeptGame> table_;
  std::string said_;  // what reading the table said at the start
  platform::record::StringSink recording_;
  bool recorded_ = false;
  std::int64_t ended_ = 0;
};

// `kiemura`, and `kiemura --record FILE` when `record_path` is not empty: the program in its
// window, its game kept unless `keep` says no. Returns the run's exit status, which keeping
// never changes.
int run_window_kept(const WindowSettings& settings, const std::string& record_path, Keep keep,
                    std::ostream& err);

}  // namespace app
