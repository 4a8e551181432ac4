// The folder of best games on POSIX systems: under the XDG data folder, locked with flock(2),
// listed with readdir, its files read without following a link or waiting on a FIFO.
#include "app/best_games_storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/best_games.hpp"
#include "app/xdg_directories.hpp"
#include "platform/printable.hpp"

namespace app {

std::string best_games_folder() {
  const std::string data = xdg_directory("XDG_DATA_HOME", ".local/share");
  return data.empty() ? data : data + "/kiemura";
}

std::string no_folder_reason() { return "there is no home directory"; }

std::string path_in(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

FolderLock::~FolderLock() {
  if (held()) ::close(static_cast<int>(handle_));
}

void FolderLock::take(const std::string& path) {
  if (held()) return;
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
  handle_ = fd;
}

FileRead read_regular_file(const std::string& path, std::size_t most, std::string& text,
                           std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error_number = errno;
    problem = std::strerror(error_number);
    if (error_number == ENOENT) return FileRead::missing;
    return error_number == ELOOP ? FileRead::not_regular : FileRead::failed;
  }
  struct stat status {};
  FileRead result = FileRead::failed;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = "not a regular file";
    result = FileRead::not_regular;
  } else if (static_cast<std::uint64_t>(status.st_size) > most) {
    problem = "too big";
  } else {
    text.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t got = 0;
    result = FileRead::read;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::strerror(errno);
        result = FileRead::failed;
      }
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Grown while it was read: not the file that was looked at.
    if (result == FileRead::read && got > static_cast<std::size_t>(status.st_size)) {
      problem = "changed while it was read";
      result = FileRead::failed;
    }
    text.resize(got);
  }
  ::close(fd);
  return result;
}

std::vector<std::string> names_in(const std::string& folder, std::string& unreadable) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    if (errno != ENOENT) unreadable = std::strerror(errno);
    return names;
  }
  while (const dirent* entry = ::readdir(directory)) names.emplace_back(entry->d_name);
  ::closedir(directory);
  return names;
}

// With the mode the XDG directories get.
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

Entry entry_at(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Entry::nothing;
  return S_ISREG(status.st_mode) ? Entry::regular_file : Entry::other;
}

bool rename_replacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove_name(const std::string& path) { ::unlink(path.c_str()); }

std::int64_t changed_at(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

}  // namespace app
