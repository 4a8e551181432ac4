// The folder of the best games: read, locked, repaired and written, on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>

#include "app/best_games.hpp"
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

// The whole of a regular file, read without waiting on a FIFO or following a link; false with
// the reason when it cannot be, ENOENT in `error_number` when it is not there.
bool read_regular_file(const std::string& path, std::size_t most, std::string& text,
                       std::string& problem, int& error_number) {
  error_number = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_number = errno;
    problem = std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool read = false;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<std::uint64_t>(status.st_size) > most) {
    problem = "too big";
  } else {
    text.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t got = 0;
    read = true;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::strerror(errno);
        read = false;
      }
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Grown while it was read: not the file that was looked at.
    if (read && got > static_cast<std::size_t>(status.st_size)) {
      problem = "changed while it was read";
      read = false;
    }
    text.resize(got);
  }
  ::close(fd);
  return read;
}

// Makes `path` and what is missing above it, with the mode the XDG directories get. A missing
// directory at the top of the file system (a home that is not there) is not made up.
std::string make_directories(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return platform::printable(path) + " is not a directory";
  }
  const auto slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) {
    return "there is no directory " + platform::printable(path);
  }
  if (std::string problem = make_directories(path.substr(0, slash)); !problem.empty()) {
    return problem;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create " + platform::printable(path) + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace

BestGamesFolder::BestGamesFolder(std::string folder, Repair repair)
    : folder_(std::move(folder)), repair_(repair) {
  lock();
}

BestGamesFolder::~BestGamesFolder() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void BestGamesFolder::lock() {
  if (lock_fd_ >= 0 || folder_.empty()) return;
  const std::string path = folder_ + "/" + kLockName;
  constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
  // A folder that cannot be written is only read: a shared lock keeps it still meanwhile.
  const bool shared = fd < 0;
  if (shared) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return;
  }
  while (::flock(fd, shared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
  }
  lock_fd_ = fd;
}

std::vector<KeptGame> BestGamesFolder::load(std::ostream& err) {
  std::vector<KeptGame> games;
  if (folder_.empty()) return games;
  const std::string shown = platform::printable(folder_);
  DIR* directory = ::opendir(folder_.c_str());
  if (directory == nullptr) {
    // Said by whoever needs the folder: a game to keep says it cannot be kept, and why.
    if (errno != ENOENT) unreadable_ = std::strerror(errno);
    return games;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory)) {
    if (is_recording_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());

  // What the index noted, for the recordings whose bytes are still the same.
  std::string text, problem;
  int error_number = 0;
  std::map<std::string, KeptGame> noted;
  std::string damage;
  if (!read_regular_file(folder_ + "/" + kIndexName, kMostIndexBytes, text, problem,
                         error_number)) {
    if (error_number != ENOENT) {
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
    const std::string path = folder_ + "/" + name;
    std::string recording;
    if (!read_regular_file(path, static_cast<std::size_t>(kMaxRecordingBytes), recording, problem,
                           error_number)) {
      // A link, a FIFO or a directory with a recording's name is none of the table's.
      if (problem != "not a regular file" && error_number != ELOOP) {
        err << "kiemura: cannot read " << platform::printable(path) << ": " << problem << '\n';
      }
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
        if (::rename(path.c_str(), aside.c_str()) == 0) {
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
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0) game.ended = status.st_mtime;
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
  const std::string path = folder_ + "/" + kIndexName;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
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
  if (folder_.empty()) return "there is no home directory to keep them in";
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
    struct stat status {};
    for (int n = 2; ::lstat((folder_ + "/" + game.file).c_str(), &status) == 0; ++n) {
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
  const std::string path = folder_ + "/" + game.file;
  if (new_file && in_kept(game)) {
    platform::OutputFile file;
    if (std::string problem = file.open(path, platform::Targets::regular_only); !problem.empty()) {
      return problem;
    }
    std::ostream(&file).write(text.data(), static_cast<std::streamsize>(text.size()));
    if (std::string problem = file.commit(); !problem.empty()) return problem;
  }
  if (std::string problem = write_index(kept); !problem.empty()) {
    if (new_file && in_kept(game)) ::unlink(path.c_str());
    return problem;
  }
  for (const KeptGame& old : all) {
    if (!in_kept(old) && !(new_file && old.file == game.file)) {
      ::unlink((folder_ + "/" + old.file).c_str());
    }
  }
  if (added != nullptr && in_kept(game)) *added = game;
  games = kept;
  return {};
}

}  // namespace app
