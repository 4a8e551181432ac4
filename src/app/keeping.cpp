// Keeping the game of a run in the window among the best, and the title at its game over.
#include "app/keeping.hpp"

#include <chrono>
#include <ostream>
#include <sstream>

#include "app/record_mode.hpp"
#include "app/window_mode.hpp"
#include "platform/printable.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/record/stream_sink.hpp"

namespace app {
namespace {

// The recording into memory, and into a --record file's stream as well.
class BothSinks : public platform::record::TextSink {
 public:
  BothSinks(platform::record::TextSink& first, std::ostream* second) : first_(first) {
    if (second != nullptr) second_.emplace(*second);
  }
  void write(std::string_view text) override {
    first_.write(text);
    if (second_) second_->write(text);
  }
  void flush() override {
    first_.flush();
    if (second_) second_->flush();
  }

 private:
  platform::record::TextSink& first_;
  std::optional<platform::record::StreamSink> second_;
};

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string game_over_title(const PlayedGame& game, const std::vector<KeptGame>& table) {
  const std::string points =
      "Kiemura: " + std::to_string(game.score) + (game.score == 1 ? " point" : " points");
  const std::string speed = speed_text(game.speed);
  KeptGame played;
  played.score = game.score;
  played.speed = game.speed;
  played.duration_us = game.duration_us;
  // Later than any kept game: at an equal score and length the one kept first stays first.
  played.ended = INT64_MAX;
  for (const KeptGame& kept : table) {
    if (kept.speed != game.speed) continue;
    if (ranks_above(played, kept)) break;
    std::string title = points;
    title.append(" (best at speed ").append(speed).append(": ");
    title.append(std::to_string(kept.score)).append(")");
    return title;
  }
  return points + " \u2014 a new best at speed " + speed;
}

KeptRun::KeptRun(Keep keep, std::ostream& err) : keep_(keep), folder_(best_games_folder()) {
  BestGamesFolder folder(folder_, keep == Keep::yes ? Repair::yes : Repair::no);
  std::ostringstream said;
  table_ = folder.load(said);
  said_ = said.str();
  err << said_;
}

Outcome KeptRun::run(platform::Platform& machine, std::ostream* also) {
  BothSinks sink(recording_, also);
  platform::record::RecordingPlatform recorder(machine, sink);
  GameWatch watch(recorder, [this, &machine](const PlayedGame& game) {
    machine.set_title(game_over_title(game, table_));
  });
  Outcome outcome = run_program(watch);
  recorder.finish(outcome.status, outcome.fatal_message);
  recorded_ = true;
  ended_ = seconds_now();
  return outcome;
}

void KeptRun::keep_game(std::ostream& err) {
  if (keep_ == Keep::no || !recorded_) return;
  std::string message;
  const auto played = replay_game(recording_.text(), "the recording of this run", message);
  if (!played) {
    err << "kiemura: the game is not kept: " << message << '\n';
    return;
  }
  if (!played->played) return;
  BestGamesFolder folder(folder_);
  std::ostringstream said;
  std::vector<KeptGame> games = folder.load(said);
  // What the start said already (a folder that cannot be read) is not said twice.
  if (said.str() != said_) err << said.str();
  const std::string problem = folder.add(games, recording_.text(), *played, ended_, true);
  if (!problem.empty()) {
    err << "kiemura: the game is not kept; the best games"
        << (folder_.empty() ? std::string() : " in " + platform::printable(folder_))
        << " stay as they were: " << problem << '\n';
  }
}

int run_window_kept(const WindowSettings& settings, const std::string& record_path, Keep keep,
                    std::ostream& err) {
  if (!window_available()) return run_in_window(settings, run_program, err);
  // Before the table is read, which may wait on a slow file system.
  const WindowStopSignals signals;
  KeptRun run(keep, err);
  const int status =
      record_path.empty()
          ? run_in_window(
                settings, [&run](platform::Platform& machine) { return run.run(machine, nullptr); },
                err)
          : run_window_recorded(settings, record_path, err, &run);
  run.keep_game(err);
  return status;
}

}  // namespace app
