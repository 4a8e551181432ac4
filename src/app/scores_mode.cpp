// The table of best games printed in the terminal, and recordings added to it by hand.
#include "app/scores_mode.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "app/best_games_storage.hpp"
#include "app/game_watch.hpp"
#include "app/record_mode.hpp"
#include "platform/printable.hpp"

namespace app {
namespace {

// m:ss, or h:mm:ss from an hour on.
std::string length_text(std::int64_t duration_us) {
  // Whole seconds, the fraction dropped: 3725999999 microseconds are 3725 seconds, shown as
  // 1:02:05, while 59999999 give 0:59.
  const std::int64_t seconds = duration_us / 1'000'000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

// Text already as wide as the column comes back unchanged; the comparison comes first because the
// unsigned subtraction would wrap to a huge count.
std::string pad_left(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Reads only the score and the speed, so a KeptGame with just these two set is enough.
std::string points_at(const KeptGame& game) {
  return std::to_string(game.score) + (game.score == 1 ? " point" : " points") + " at speed " +
         speed_text(game.speed);
}

}  // namespace

// Works in two passes, since a column's width is known only after its last row: the first builds
// the rows and widens `widths`, the second pads and joins them. The strings in `widths` matter
// only for their lengths. The date is not measured, and the path needs no padding as the last
// column.
std::string format_table(const std::vector<KeptGame>& games, const std::string& folder) {
  struct Row {
    std::string rank, score, speed, date, length, path;
  };
  std::vector<Row> rows;
  Row widths;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const KeptGame& game = games[i];
    // The rank is the position in `games`, so the caller must pass them best first; a list cut
    // down to one speed is numbered from 1 within that speed.
    rows.push_back(Row{std::to_string(i + 1), std::to_string(game.score), speed_text(game.speed),
                       local_time_text(game.ended, "%Y-%m-%d %H:%M"), length_text(game.duration_us),
                       platform::printable(path_in(folder, game.file))});
    const Row& row = rows.back();
    widths.rank.resize(std::max(widths.rank.size(), row.rank.size()));
    widths.score.resize(std::max(widths.score.size(), row.score.size()));
    widths.speed.resize(std::max(widths.speed.size(), row.speed.size()));
    widths.length.resize(std::max(widths.length.size(), row.length.size()));
  }
  std::string text;
  for (const Row& row : rows) {
    text += pad_left(row.rank, widths.rank.size()) + "  " +
            pad_left(row.score, widths.score.size()) + "  " +
            pad_left(row.speed, widths.speed.size()) + "  " + row.date + "  " +
            pad_left(row.length, widths.length.size()) + "  " + row.path + "\n";
  }
  return text;
}

int print_scores(const std::optional<float>& speed, std::ostream& out, std::ostream& err) {
  const std::string folder = best_games_folder();
  if (folder.empty()) {
    err << "kiemura: " << no_folder_reason() << " to keep the best games in\n";
    return 2;
  }
  BestGamesFolder table(folder);
  std::vector<KeptGame> games = table.load(err);
  // Checked before the empty list below, so that a folder that cannot be read is not reported as
  // one without games.
  if (!table.unreadable().empty()) {
    err << "kiemura: cannot read the best games in " << platform::printable(folder) << ": "
        << table.unreadable() << '\n';
    return 2;
  }
  if (speed) {
    // Speeds are compared exactly, with no tolerance: a game is listed only when its stored float
    // equals the one asked for.
    std::erase_if(games, [&speed](const KeptGame& game) { return game.speed != *speed; });
  }
  // An empty table is no failure: the note goes to `err`, `out` stays empty and the status is 0.
  if (games.empty()) {
    err << "kiemura: no games are kept in " << platform::printable(folder)
        << (speed ? " at speed " + speed_text(*speed) : std::string()) << " yet\n";
    return 0;
  }
  out << format_table(games, folder);
  return 0;
}

// Works in two phases: every file is read and replayed before the table is loaded, so one refused
// file leaves the table untouched. The candidates keep their text in memory in between, and what
// is added is the very text that was replayed.
int keep_recordings(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
  struct Candidate {
    std::string path, text;
    PlayedGame game;
    std::int64_t ended = 0;
  };
  std::vector<Candidate> candidates;
  // Remembered instead of returning at once, so that each bad file gets its own message in a
  // single run.
  bool refused = false;
  for (const std::string& path : paths) {
    const auto text = read_recording_file(path, err);
    if (!text) {
      refused = true;
      continue;
    }
    std::string message;
    const auto played = replay_game(*text, path, message);
    if (!played) {
      err << message << '\n';
      refused = true;
    } else if (!played->played) {
      err << platform::printable(path) << ": no game was played in this recording\n";
      refused = true;
    } else {
      // The recording was written when its run ended.
      candidates.push_back(Candidate{path, *text, *played, changed_at(path)});
    }
  }
  if (refused) {
    err << "kiemura: nothing is kept\n";
    return 2;
  }
  const std::string folder = best_games_folder();
  BestGamesFolder table(folder);
  std::vector<KeptGame> games = table.load(err);
  for (const Candidate& candidate : candidates) {
    std::optional<KeptGame> added;
    // `games` is passed along from one candidate to the next, so each is ranked against the table
    // as the ones before it left it.
    if (const std::string problem =
            table.add(games, candidate.text, candidate.game, candidate.ended, false, &added);
        !problem.empty()) {
      err << "kiemura: " << platform::printable(candidate.path) << " is not kept; the best games"
          << (folder.empty() ? std::string() : " in " + platform::printable(folder))
          << " stay as they were: " << problem << '\n';
      return 2;
    }
    out << platform::printable(candidate.path) << ": ";
    // No problem and nothing in `added` means that the table did not take the game; this is
    // reported on `out` and does not change the status.
    if (!added) {
      KeptGame game;
      game.score = candidate.game.score;
      game.speed = candidate.game.speed;
      out << points_at(game) << ", not among the best\n";
      continue;
    }
    // The game is found again by its file name, as its place in the list gives the rank.
    const auto at = std::find_if(games.begin(), games.end(),
                                 [&added](const KeptGame& g) { return g.file == added->file; });
    // Counts the games of the same speed ahead of this one, itself left out, hence the 1 added
    // below. At index 4 with two such games before it, it is number 5 of all and 3 at its speed.
    const auto at_speed = std::count_if(
        games.begin(), at, [&added](const KeptGame& g) { return g.speed == added->speed; });
    out << points_at(*added) << ", kept as number " << (at - games.begin() + 1) << " of all and "
        << (at_speed + 1) << " at its speed: " << platform::printable(path_in(folder, added->file))
        << '\n';
  }
  return 0;
}

}  // namespace app
