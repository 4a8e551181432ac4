// The folder of best games on Windows: in %LOCALAPPDATA%\Kiemura, locked with LockFileEx on
// its lock file, listed with FindFirstFileW, its files read without following a link and only
// when they are files on a disk.
#include "app/best_games_storage.hpp"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "app/best_games.hpp"
#include "app/win32/known_folders.hpp"
#include "platform/printable.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide_text.hpp"

namespace app {
namespace {

using platform::win32::error_text;
using platform::win32::Handle;
using platform::win32::wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FILETIME counts 100 ns from 1601; this many seconds lie between then and 1970.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

bool not_found(DWORD error_code) {
  return error_code == ERROR_FILE_NOT_FOUND || error_code == ERROR_PATH_NOT_FOUND;
}

// A file on a disk that is neither a directory nor a link (a reparse point), as `handle` sees it.
bool regular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
  return GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, &information) &&
         !(information.dwFileAttributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool separator(char c) { return c == '\\' || c == '/'; }

// How long the root of `path` is: "C:\" or "\\server\share\"; 0 when it has none.
std::size_t root_length(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return 3;
  if (path.size() < 2 || !separator(path[0]) || !separator(path[1])) return 0;
  const auto server_end = path.find_first_of("\\/", 2);
  if (server_end == std::string::npos) return path.size();
  const auto share_end = path.find_first_of("\\/", server_end + 1);
  return share_end == std::string::npos ? path.size() : share_end + 1;
}

}  // namespace

std::string best_games_folder() {
  const std::wstring data = user_folder(L"LOCALAPPDATA", FOLDERID_LocalAppData);
  return data.empty() ? std::string() : platform::win32::narrow(data) + "\\Kiemura";
}

std::string no_folder_reason() { return "there is no local application data folder"; }

std::string path_in(const std::string& folder, std::string_view name) {
  return folder + "\\" + std::string(name);
}

FolderLock::~FolderLock() {
  if (!held()) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED from_start{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &from_start);
  CloseHandle(file);
}

void FolderLock::take(const std::string& path) {
  if (held()) return;
  const std::wstring name = wide(path);
  // The link itself is opened, never what it leads to, and then refused.
  HANDLE opened =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A folder that cannot be written is only read: a shared lock keeps it still meanwhile.
  const bool shared = opened == INVALID_HANDLE_VALUE;
  if (shared) {
    opened = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  Handle file(opened);
  if (!file.valid()) return;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!regular(file.get(), information)) return;
  // The whole range a file may have; the file itself stays empty. LockFileEx waits until no
  // other run holds a lock that excludes this one.
  OVERLAPPED from_start{};
  if (!LockFileEx(file.get(), shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                  &from_start)) {
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

FileRead read_regular_file(const std::string& path, std::size_t most, std::string& text,
                           std::string& problem) {
  // Directories too (FILE_FLAG_BACKUP_SEMANTICS), so that one is found to be no file.
  const Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
  if (!file.valid()) {
    const DWORD error_code = GetLastError();
    problem = error_text(error_code);
    return not_found(error_code) ? FileRead::missing : FileRead::failed;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!regular(file.get(), information)) {
    problem = "not a regular file";
    return FileRead::not_regular;
  }
  const std::uint64_t size =
      (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  if (size > most) {
    problem = "too big";
    return FileRead::failed;
  }
  text.assign(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    DWORD n = 0;
    if (!ReadFile(file.get(), text.data() + got, static_cast<DWORD>(text.size() - got), &n,
                  nullptr)) {
      problem = error_text(GetLastError());
      text.resize(got);
      return FileRead::failed;
    }
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  // Grown while it was read: not the file that was looked at.
  if (got > size) {
    problem = "changed while it was read";
    return FileRead::failed;
  }
  return FileRead::read;
}

std::vector<std::string> names_in(const std::string& folder, std::string& unreadable) {
  std::vector<std::string> names;
  const DWORD attributes = GetFileAttributesW(wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (const DWORD error_code = GetLastError(); !not_found(error_code)) {
      unreadable = error_text(error_code);
    }
    return names;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    unreadable = std::strerror(ENOTDIR);
    return names;
  }
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(wide(path_in(folder, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (const DWORD error_code = GetLastError(); error_code != ERROR_FILE_NOT_FOUND) {
      unreadable = error_text(error_code);
    }
    return names;
  }
  do {
    names.push_back(platform::win32::narrow(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string make_directories(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return platform::printable(path) + " is not a directory";
  }
  const auto last = path.find_last_of("\\/");
  if (last == std::string::npos || last < root_length(path)) {
    return "there is no directory " + platform::printable(path);
  }
  if (std::string problem = make_directories(path.substr(0, last)); !problem.empty()) {
    return problem;
  }
  if (!CreateDirectoryW(wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return "cannot create " + platform::printable(path) + ": " + error_text(GetLastError());
  }
  return {};
}

Entry entry_at(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::nothing;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return Entry::other;
  return Entry::regular_file;
}

bool rename_replacing(const std::string& from, const std::string& to) {
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void remove_name(const std::string& path) { DeleteFileW(wide(path).c_str()); }

std::int64_t changed_at(const std::string& path) {
  // Through its links, as the file's own time.
  const Handle file(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILETIME written{};
  if (!file.valid() || !GetFileTime(file.get(), nullptr, nullptr, &written)) return 0;
  const std::uint64_t ticks = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10'000'000) - kSecondsFrom1601To1970;
}

}  // namespace app
