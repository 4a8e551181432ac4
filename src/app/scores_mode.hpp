// `kiemura --scores [SPEED]` and `kiemura --keep FILE...`: the table of best games in the
// terminal, and recordings from elsewhere added to it once each has replayed.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/best_games.hpp"

namespace app {

// The table, or one speed's, aligned in columns, one game a line, best first: rank, score,
// speed, date, length of the game and the recording's path.
std::string format_table(const std::vector<KeptGame>& games, const std::string& folder);

// Prints the table of the folder (only `speed`'s when given) on `out`. Returns the exit status.
int print_scores(const std::optional<float>& speed, std::ostream& out, std::ostream& err);

// Replays every file of `paths` and adds the games to the table; when one does not replay (with
// --replay's message on `err`) or holds no game, nothing is added and the status is 2.
int keep_recordings(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

}  // namespace app
