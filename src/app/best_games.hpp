// The best games kept with their recordings in $XDG_DATA_HOME/kiemura/ (by default
// ~/.local/share/kiemura/; on Windows %LOCALAPPDATA%\Kiemura\): the ranking, which games are
// kept, the index beside the recordings and the folder, locked while a table is read or changed.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/best_games_storage.hpp"
#include "app/game_watch.hpp"

namespace app {

// How many games are kept: the best at each speed, the best of all, and the last one played.
inline constexpr std::size_t kBestAtEachSpeed = 10;
inline constexpr std::size_t kBestOfAll = 10;
// The bound on the folder, which normal play never meets (a game's recording takes about
// 300 bytes a second): beyond it the games lowest in the ranking of all go first, never the
// last one played.
inline constexpr std::size_t kMostKeptGames = 1000;
inline constexpr std::uint64_t kMostKeptBytes = 64ULL * 1024 * 1024;

// One game of the table: its recording in the folder and the result its replay gave.
struct KeptGame {
  std::string file;  // the recording's name in the folder
  int score = 0;
  float speed = 0;
  std::int64_t ended = 0;  // when the game ended, in seconds since 1970
  std::int64_t duration_us = 0;
  std::uint64_t size = 0;  // the recording's size in bytes
  std::uint32_t crc = 0;   // CRC-32 of all its bytes
  bool last = false;       // the last game played
};

inline constexpr std::string_view kRecordingExtension = ".rec";

// Eight lower-case hexadecimal digits.
std::string hex8(std::uint32_t value);
// A recording of the folder itself: a plain name of letters, digits, dots, dashes and
// underscores ending in .rec, never a path or a hidden file.
bool is_recording_name(std::string_view name);
// A time in seconds since 1970 as local time, in strftime's `format`; "?" when it has none.
std::string local_time_text(std::int64_t seconds, const char* format);

// The ranking: by score; at an equal score the higher speed first, then the shorter game, then
// the earlier one (and the file's name, so that the order is always the same).
bool ranks_above(const KeptGame& a, const KeptGame& b);

// The speed as the game took it, written as short as it reads back exactly: 60, 50.5, -1e+09.
std::string speed_text(float speed);
// A speed given on the command line; nothing when `text` is not a number.
std::optional<float> parse_speed(std::string_view text);

// Which of `games` stay: the best kBestAtEachSpeed at each speed, the best kBestOfAll and the
// one marked last, within the bound of the folder. Returned best first.
std::vector<KeptGame> choose_kept(std::vector<KeptGame> games);

// The index's text, with a checksum line at its end, and the games it lists; nothing, with
// the reason, when it is damaged. Lines that name anything but a recording in the folder
// itself make it damaged.
std::string format_index(const std::vector<KeptGame>& games);
std::optional<std::vector<KeptGame>> parse_index(std::string_view text, std::string& problem);

// The folder: $XDG_DATA_HOME/kiemura when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/kiemura; on Windows %LOCALAPPDATA%\Kiemura when LOCALAPPDATA is an
// absolute path, else Kiemura in the known folder Local AppData. Empty when there is none.
std::string best_games_folder();

// What to do with a table found damaged (its index missing or wrong, a recording that does not
// replay).
enum class Repair {
  yes,  // the index is written anew and a refused recording is set aside as NAME.refused
  no,   // read only: the folder is left as it is
};

// The folder, locked from opening until the object goes: other runs of the program wait to
// change it meanwhile. A folder that cannot be locked (read-only, missing) is read without.
class BestGamesFolder {
 public:
  explicit BestGamesFolder(std::string folder, Repair repair = Repair::yes);
  ~BestGamesFolder();
  BestGamesFolder(const BestGamesFolder&) = delete;
  BestGamesFolder& operator=(const BestGamesFolder&) = delete;

  // Reads the table: every recording in the folder, with its result from the index when its
  // bytes are the ones the index noted, else from a replay. A recording that does not replay
  // is left out. Problems are said on `err` in one line each, but for a folder that cannot be
  // read at all (see unreadable()).
  std::vector<KeptGame> load(std::ostream& err);

  // Adds the game of the recording `text`, replayed as `played`, that ended at `ended`, and
  // writes the table: the new recording, then the index, then the recordings no longer kept
  // go. `as_last` marks it the last game played. On a failure the folder stays as it was and
  // the result says why ("cannot write ...: ..."). `games` is the table as load() gave it; it
  // becomes the new one. `added` receives the game as kept, when it is.
  std::string add(std::vector<KeptGame>& games, std::string_view text, const PlayedGame& played,
                  std::int64_t ended, bool as_last, std::optional<KeptGame>* added = nullptr);

  // Why load() could not read the folder (it is not one, or may not be read); empty when it
  // could, or when there is none yet.
  const std::string& unreadable() const { return unreadable_; }

 private:
  // Writes the index for `games`; empty or what went wrong.
  std::string write_index(const std::vector<KeptGame>& games);
  // Makes the folder and what is missing above it.
  std::string make_folder();
  void lock();

  std::string folder_;
  Repair repair_;
  FolderLock lock_;
  std::string unreadable_;
};

}  // namespace app
