// The system's side of the folder of best games: where it is, its lock, listing it, and
// reading, naming, moving and removing the files in it (best_games_storage.cpp for POSIX
// systems, win32/best_games_storage.cpp for Windows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Why there is no folder to keep the games in, when best_games_folder() is empty: "there is no
// home directory".
std::string no_folder_reason();

// The file `name` in `folder`, with the system's separator.
std::string path_in(const std::string& folder, std::string_view name);

// The lock of the folder, held while the object lives: other runs that take it meanwhile wait.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock file `path`, made when it is missing: for this run alone when the file can
  // be written, else shared with the runs that only read. Nothing when it cannot be opened or
  // is not a regular file (a link, a directory).
  void take(const std::string& path);
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // the lock file: its descriptor, or on Windows its handle
};

// What reading a file of the folder gave.
enum class FileRead {
  read,
  missing,      // there is nothing of that name
  not_regular,  // a link, a directory, a device: never read or waited on
  failed,
};
// The whole of the regular file `path` into `text`, at most `most` bytes; the reason in
// `problem` when it is not read.
FileRead read_regular_file(const std::string& path, std::size_t most, std::string& text,
                           std::string& problem);

// The names in `folder`, in no order. A missing folder has none; one that cannot be listed
// has none and the reason in `unreadable`.
std::vector<std::string> names_in(const std::string& folder, std::string& unreadable);

// Makes the directory `path` and what is missing above it. A directory missing at the top of
// the file system (a home, a drive that is not there) is not made up. Empty, or why not.
std::string make_directories(const std::string& path);

// What has the name `path`, links not followed.
enum class Entry { nothing, regular_file, other };
Entry entry_at(const std::string& path);

// Gives `from` the name `to`, replacing what has it; false when that failed.
bool rename_replacing(const std::string& from, const std::string& to);
void remove_name(const std::string& path);

// When the file `path` was last changed, in seconds since 1970; 0 when that cannot be said.
std::int64_t changed_at(const std::string& path);

}  // namespace app
