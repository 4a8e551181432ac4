// The folder of the best games: read, locked, repaired and written, on every system through
// the calls of best_games_storage.hpp.
#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#include "app/best_games.hpp"
#include "app/best_games_storage.hpp"
#include "app/watching.hpp"
#include "platform/printable.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/whole_file.hpp"

namespace app {
namespace {

constexpr const char* kIndexName = "index";
constexpr const char* kLockName = "lock";
// Far more than the index of a full folder (about 80 bytes a game).
constexpr std::size_t kMostIndexBytes = std::size_t{1024} * 1024;

}  // namespace

BestGamesFolder::BestGamesFolder(std::string folder, Repair repair)
    : folder_(std::move(folder)), repair_(repair) {
  lock();
}

BestGamesFolder::~BestGamesFolder() = default;

void BestGamesFolder::lock() {
  if (!folder_.empty()) lock_.take(path_in(folder_, kLockName));
}

std::vector<KeptGame> BestGamesFolder::load(std::ostream& err) {
  std::vector<KeptGame> games;
  if (folder_.empty()) return games;
  const std::string shown = platform::printable(folder_);
  // Said by whoever needs the folder: a game to keep says it cannot be kept, and why.
  std::vector<std::string> names = names_in(folder_, unreadable_);
  if (!unreadable_.empty()) return games;
  std::erase_if(names, [](const std::string& name) { return !is_recording_name(name); });
  std::sort(names.begin(), names.end());

  // What the index noted, for the recordings whose bytes are still the same.
  std::string text, problem;
  std::map<std::string, KeptGame> noted;
  std::string damage;
  if (const FileRead index =
          read_regular_file(path_in(folder_, kIndexName), kMostIndexBytes, text, problem);
      index != FileRead::read) {
    if (index != FileRead::missing) {
      damage = "damaged (" + problem + ")";
    } else if (!names.empty()) {
      damage = "missing";
    }
  } else if (const auto listed = parse_index(text, problem)) {
    for (const KeptGame& game : *listed) noted.emplace(game.file, game);
  } else {
    damage = "damaged (" + problem + ")";
  }

  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string path = path_in(folder_, name);
    std::string recording;
    const FileRead read =
        read_regular_file(path, static_cast<std::size_t>(kMaxRecordingBytes), recording, problem);
    // A link, a FIFO or a directory with a recording's name is none of the table's.
    if (read == FileRead::not_regular) continue;
    if (read != FileRead::read) {
      err << "kiemura: cannot read " << platform::printable(path) << ": " << problem << '\n';
      continue;
    }
    seen.insert(name);
    const std::uint64_t size = recording.size();
    const std::uint32_t crc = platform::record::crc32(recording);
    const auto found = noted.find(name);
    if (found != noted.end() && found->second.size == size && found->second.crc == crc) {
      games.push_back(found->second);
      continue;
    }
    if (damage.empty()) damage = "damaged (its recordings changed)";
    std::string message;
    const auto played = replay_game(recording, path, message);
    if (!played || !played->played) {
      if (played) message = platform::printable(path) + ": no game was played in it";
      err << "kiemura: " << message << "; left out of the best games";
      if (repair_ == Repair::yes) {
        const std::string aside =
            path.substr(0, path.size() - kRecordingExtension.size()) + ".refused";
        if (rename_replacing(path, aside)) {
          err << " and set aside as " << platform::printable(aside);
        }
      }
      err << '\n';
      continue;
    }
    KeptGame game;
    game.file = name;
    game.score = played->score;
    game.speed = played->speed;
    game.duration_us = played->duration_us;
    game.size = size;
    game.crc = crc;
    if (found != noted.end()) {
      game.ended = found->second.ended;
      game.last = found->second.last;
    } else {
      game.ended = changed_at(path);
    }
    games.push_back(game);
  }
  for (const auto& [name, game] : noted) {
    if (seen.count(name) == 0 && damage.empty()) damage = "damaged (a recording is missing)";
  }
  std::sort(games.begin(), games.end(), ranks_above);
  if (!damage.empty()) {
    err << "kiemura: the index of the best games in " << shown << " was " << damage
        << "; rebuilt from the recordings\n";
    if (repair_ == Repair::yes) {
      if (std::string failed = write_index(games); !failed.empty()) {
        err << "kiemura: the best games in " << shown << " stay as they were: " << failed << '\n';
      }
    }
  }
  return games;
}

std::string BestGamesFolder::write_index(const std::vector<KeptGame>& games) {
  const std::string path = path_in(folder_, kIndexName);
  if (entry_at(path) == Entry::other) {
    return platform::printable(path) + " is not a regular file";
  }
  platform::OutputFile file;
  if (std::string problem = file.open(path, platform::Targets::regular_only); !problem.empty()) {
    return problem;
  }
  std::ostream(&file) << format_index(games);
  return file.commit();
}

std::string BestGamesFolder::make_folder() {
  if (folder_.empty()) return no_folder_reason() + " to keep them in";
  if (std::string problem = make_directories(folder_); !problem.empty()) return problem;
  lock();
  return {};
}

std::string BestGamesFolder::add(std::vector<KeptGame>& games, std::string_view text,
                                 const PlayedGame& played, std::int64_t ended, bool as_last,
                                 std::optional<KeptGame>* added) {
  if (added != nullptr) added->reset();
  if (std::string problem = make_folder(); !problem.empty()) return problem;
  KeptGame game;
  game.score = played.score;
  game.speed = played.speed;
  game.ended = ended;
  game.duration_us = played.duration_us;
  game.size = text.size();
  game.crc = platform::record::crc32(text);
  game.last = as_last;
  std::vector<KeptGame> all;
  for (KeptGame kept : games) {
    // The same bytes are the same game: it is kept once.
    if (kept.size == game.size && kept.crc == game.crc) {
      game.file = kept.file;
      game.ended = kept.ended;
      game.last = game.last || kept.last;
      continue;
    }
    if (as_last) kept.last = false;
    all.push_back(kept);
  }
  const bool new_file = game.file.empty();
  if (new_file) {
    const std::string stem =
        "game-" + local_time_text(ended, "%Y%m%d-%H%M%S") + "-" + hex8(game.crc);
    game.file = stem + ".rec";
    for (int n = 2; entry_at(path_in(folder_, game.file)) != Entry::nothing; ++n) {
      game.file = stem + "-" + std::to_string(n) + ".rec";
    }
  }
  all.push_back(game);
  std::vector<KeptGame> kept = choose_kept(all);
  const auto in_kept = [&kept](const KeptGame& g) {
    return std::any_of(kept.begin(), kept.end(),
                       [&g](const KeptGame& k) { return k.file == g.file; });
  };
  if (!in_kept(game) && new_file &&
      std::equal(games.begin(), games.end(), kept.begin(), kept.end(),
                 [](const KeptGame& a, const KeptGame& b) {
                   return a.file == b.file && a.last == b.last;
                 })) {
    return {};  // not among the best: the table stays as it is
  }
  const std::string path = path_in(folder_, game.file);
  if (new_file && in_kept(game)) {
    platform::OutputFile file;
    if (std::string problem = file.open(path, platform::Targets::regular_only); !problem.empty()) {
      return problem;
    }
    std::ostream(&file).write(text.data(), static_cast<std::streamsize>(text.size()));
    if (std::string problem = file.commit(); !problem.empty()) return problem;
  }
  if (std::string problem = write_index(kept); !problem.empty()) {
    if (new_file && in_kept(game)) remove_name(path);
    return problem;
  }
  for (const KeptGame& old : all) {
    if (!in_kept(old) && !(new_file && old.file == game.file)) {
      remove_name(path_in(folder_, old.file));
    }
  }
  if (added != nullptr && in_kept(game)) *added = game;
  games = kept;
  return {};
}

}  // namespace app
