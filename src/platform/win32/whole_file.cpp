// Files that appear whole or not at all on Windows: a temporary file beside the target that
// ReplaceFileW (which keeps the old file's security, attributes and names) puts in its place.
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "platform/file_moves.hpp"
#include "platform/printable.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide_text.hpp"

namespace platform {
namespace {

using win32::Handle;

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
// The temporary file's name: the target's, then a dot, six random letters and this; the part
// before cut short when the whole would be longer than a name may be (255 UTF-16 units).
constexpr const wchar_t* kTemporarySuffix = L".part";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kMaxName = 255;
constexpr int kTemporaryAttempts = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::size_t name_start(const std::wstring& path) {
  const auto separator = path.find_last_of(L"/\\:");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

bool exists(const std::string& path) {
  return GetFileAttributesW(win32::wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool exists_as_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where writing `path` leads.
struct Target {
  enum class Way { replace, direct } way = Way::replace;
  std::string path;          // the file written in the end: `path` with its links followed
  bool exists = false;       // for a replaced file: there is one now
  bool hard_links = false;   // and it has other names too
  std::uint64_t device = 0;  // and which file it is: its volume's serial number
  std::uint64_t index = 0;   // and its index on the volume
};

std::uint64_t index_of(const BY_HANDLE_FILE_INFORMATION& information) {
  return (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

// What `path` is, asked through a handle that may not write: a device, a pipe or the console
// is written directly; a regular file (reached through its links) is replaced. Empty, or what
// went wrong.
std::string find_target(const std::string& path, Target& target) {
  if (path.empty()) return std::strerror(ENOENT);
  const std::wstring wide_path = win32::wide(path);
  Handle file(CreateFileW(wide_path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD error_code = GetLastError();
    if (error_code != ERROR_FILE_NOT_FOUND) return win32::error_text(error_code);
    target = Target{Target::Way::replace, path, false, false, 0, 0};
    return {};
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    target = Target{Target::Way::direct, path, true, false, 0, 0};
    return {};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.get(), &information)) {
    return win32::error_text(GetLastError());
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::strerror(EISDIR);
  // Read-only holds for administrators too, unlike a POSIX mode.
  if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return std::strerror(EACCES);
  target = Target{Target::Way::replace,
                  path,
                  true,
                  information.nNumberOfLinks > 1,
                  information.dwVolumeSerialNumber,
                  index_of(information)};
  // A symbolic link stays as it is: the file it leads to is the one replaced.
  const DWORD own_attributes = GetFileAttributesW(wide_path.c_str());
  if (own_attributes != INVALID_FILE_ATTRIBUTES &&
      (own_attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetFinalPathNameByHandleW(file.get(), final_path.data(),
                                                     static_cast<DWORD>(final_path.size()), 0);
      if (length == 0) return win32::error_text(GetLastError());
      if (length < final_path.size()) {
        final_path.resize(length);
        break;
      }
      final_path.resize(length + 1);
    }
    target.path = win32::narrow(final_path);
  }
  // A file the user may not write (read-only, or not the user's to change) is not replaced, as
  // cp does not replace it; nor is one that another program holds open without sharing it.
  Handle writable(CreateFileW(win32::wide(target.path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!writable.valid()) return win32::error_text(GetLastError());
  return {};
}

// The name of a file of the writer's beside `target`: the target's name, cut short in front as
// the temporary file's is, then `suffix`.
std::wstring beside(const std::wstring& target, const std::wstring& suffix) {
  const std::size_t start = name_start(target);
  std::wstring name = target.substr(start);
  const std::size_t room = kMaxName - 1 - kRandomLetters - std::wcslen(kTemporarySuffix);
  if (name.size() > room) {
    name.resize(room);
    // Never half a surrogate pair.
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  }
  return target.substr(0, start) + name + suffix;
}

// Where the complete file stays while it is copied into the target in place.
std::string copying_name(const std::string& target) {
  return win32::narrow(beside(win32::wide(target), kTemporarySuffix));
}

// The folder `path` is in, for messages.
std::string directory_of(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? "." : path.substr(0, separator);
}

// Makes a new temporary file beside `target`, NAME.XXXXXX.part; its path in `temporary`.
// Invalid with the error in GetLastError() when none could be made.
HANDLE create_temporary(const std::string& target, std::string& temporary) {
  static constexpr wchar_t kLetters[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kLetters) - 2);
  const std::wstring wide_target = win32::wide(target);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::wstring letters = L".";
    for (std::size_t i = 0; i < kRandomLetters; ++i) letters += kLetters[pick(random)];
    const std::wstring path = beside(wide_target, letters + kTemporarySuffix);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary = win32::narrow(path);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// A C runtime descriptor for `handle`, written in binary; -1 (the handle closed) when none.
int descriptor_of(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

// `path` made absolute: Wine's ReplaceFileW takes no relative paths (Windows' own does).
std::wstring full_path(const std::string& path) {
  const std::wstring given = win32::wide(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return given;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length + 1);
  }
}

// Puts `from` in place of `to` and keeps `to` as it was when that failed. With `replace`,
// an existing `to` is replaced, keeping its security and attributes; without, only a free
// name is taken. GetLastError() tells why it failed.
bool move_into_place(const std::string& from, const std::string& to, bool replace) {
  const std::wstring wide_from = full_path(from);
  const std::wstring wide_to = full_path(to);
  if (!replace) return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH);
  if (ReplaceFileW(wide_to.c_str(), wide_from.c_str(), nullptr,
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                   nullptr)) {
    return true;
  }
  // Gone in the meantime: the name is free again.
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  return MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The identity of the file that `handle` is open on; false for what is not a file on a disk.
bool identity_of(HANDLE handle, std::uint64_t& device, std::uint64_t& index) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &information)) {
    return false;
  }
  device = information.dwVolumeSerialNumber;
  index = index_of(information);
  return true;
}

// Sets the file pointer of `file` to `offset`.
bool seek(HANDLE file, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

// Copies the bytes from `begin` to `end` of `from` to the same place in `to`; GetLastError()
// tells why it failed.
bool copy_range(HANDLE from, HANDLE to, std::int64_t begin, std::int64_t end) {
  if (!seek(from, begin) || !seek(to, begin)) return false;
  std::vector<char> chunk(kBufferBytes);
  while (begin < end) {
    const DWORD want = static_cast<DWORD>(
        std::min<std::int64_t>(end - begin, static_cast<std::int64_t>(chunk.size())));
    DWORD got = 0;
    if (!ReadFile(from, chunk.data(), want, &got, nullptr)) return false;
    if (got == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    for (DWORD done = 0; done < got;) {
      DWORD put = 0;
      if (!WriteFile(to, chunk.data() + done, got - done, &put, nullptr)) return false;
      done += put;
    }
    begin += got;
  }
  return true;
}

// Cuts or extends `file` to `size` bytes.
bool set_size(HANDLE file, std::int64_t size) { return seek(file, size) && SetEndOfFile(file); }

bool disk_full(DWORD error_code) {
  return error_code == ERROR_DISK_FULL || error_code == ERROR_HANDLE_DISK_FULL;
}

// How the target was given room for `size` bytes.
enum class Room {
  reserved,      // by the file system, the old content untouched
  tail_written,  // what of the new content lies past the old end is written; the rest is not
  none,          // no room, the old content untouched (GetLastError() set)
  lost,          // no room, and the old length could not be restored (GetLastError() set)
};

// Makes room in `to` for the `size` bytes of `from` before the old content is touched, so that
// a full disk fails first: with the file system's own reservation, else by writing the new
// content's part past the old end first, cutting the file back to its old length when that
// fails.
Room make_room(HANDLE from, HANDLE to, std::int64_t old_size, std::int64_t size) {
  if (size == 0) return Room::reserved;
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = size;
  if (SetFileInformationByHandle(to, FileAllocationInfo, &room, sizeof room)) {
    return Room::reserved;
  }
  if (disk_full(GetLastError())) return Room::none;
  // Overwriting clusters the file has needs no more room.
  if (size <= old_size) return Room::tail_written;
  if (!copy_range(from, to, old_size, size)) {
    const DWORD error_code = GetLastError();
    const bool restored = set_size(to, old_size);
    SetLastError(error_code);
    return restored ? Room::none : Room::lost;
  }
  return Room::tail_written;
}

}  // namespace

bool rename_without_replacing(const std::string& from, const std::string& to) {
  return move_into_place(from, to, false);
}

bool replace_file(const std::string& from, const std::string& to) {
  return move_into_place(from, to, exists(to));
}

void remove_file(const std::string& path) { DeleteFileW(win32::wide(path).c_str()); }

Found what_is_at(const std::string& path) {
  if (!exists(path)) return Found::nothing;
  return exists_as_file(path) ? Found::regular_file : Found::other;
}

std::string last_file_error() { return win32::error_text(GetLastError()); }

namespace {

// The regular file open as `file` as an input named `name`; nothing for anything else.
std::optional<InputFile> input_of(HANDLE file, const std::string& name, std::string role) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};
  }
  return InputFile{name, std::move(role), information.dwVolumeSerialNumber, index_of(information)};
}

}  // namespace

std::optional<InputFile> input_file(const std::string& path, std::string role) {
  if (path.empty()) return {};
  const Handle file(CreateFileW(win32::wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return input_of(file.get(), path, std::move(role));
}

std::optional<InputFile> input_file(int fd, const std::string& name, std::string role) {
  return input_of(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), name, std::move(role));
}

std::string interrupted_copy(const std::string& path) {
  Target target;
  if (path.empty() || !find_target(path, target).empty() || target.way != Target::Way::replace ||
      !target.exists) {
    return {};
  }
  // A copy in place goes only into a regular file that is there.
  const std::string part = copying_name(target.path);
  if (!exists_as_file(part)) return {};
  return stopped_copy_message(path, part);
}

std::string OutputFile::open(const std::string& path, Targets targets,
                             const std::vector<InputFile>& inputs) {
  name_ = shown_.empty() ? printable(path) : shown_;
  in_place_ = false;
  synced_ = false;
  Target target;
  if (const std::string problem = find_target(path, target); !problem.empty()) {
    return "cannot write " + name_ + ": " + problem;
  }
  if (targets == Targets::regular_only && target.way == Target::Way::direct) {
    return "cannot write " + name_ + ": not a regular file";
  }
  if (target.exists && target.way == Target::Way::replace) {
    for (const InputFile& input : inputs) {
      if (input.device == target.device && input.inode == target.index) {
        return "cannot write " + name_ + ": it is the same file as " + input.role + " " +
               printable(input.path);
      }
    }
    // What a stopped copy left is not written over: it may be the only whole copy.
    if (const std::string left = interrupted_copy(path); !left.empty()) {
      return "cannot write " + name_ + ": " + left;
    }
  }
  target_ = target.path;
  if (target.way == Target::Way::direct) {
    HANDLE device =
        CreateFileW(win32::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      const DWORD error_code = GetLastError();
      return "cannot write " + name_ + ": " + win32::error_text(error_code);
    }
    fd_ = descriptor_of(device);
    if (fd_ < 0) return "cannot write " + name_ + ": " + std::strerror(errno);
    temporary_ = target_;
  } else {
    HANDLE file = create_temporary(target_, temporary_);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error_code = GetLastError();
      if (error_code == ERROR_ACCESS_DENIED) {
        // The file itself may be writable: what refuses is its folder.
        return "cannot write " + name_ + ": no permission to create files in " +
               printable(directory_of(target_));
      }
      return "cannot write " + name_ + ": " + win32::error_text(error_code);
    }
    fd_ = descriptor_of(file);
    if (fd_ < 0) {
      const int error_number = errno;
      remove_file(temporary_);
      temporary_.clear();
      return "cannot write " + name_ + ": " + std::strerror(error_number);
    }
    // A file with other names is written in place once the temporary file is complete, so
    // that every name keeps seeing it.
    in_place_ = target.hard_links;
  }
  owned_ = true;
  error_.clear();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return {};
}

bool OutputFile::writes_into(int fd) const {
  std::uint64_t my_device = 0, my_index = 0, other_device = 0, other_index = 0;
  return fd_ >= 0 &&
         identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), my_device, my_index) &&
         identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), other_device, other_index) &&
         my_device == other_device && my_index == other_index;
}

bool OutputFile::write_out(const char* bytes, std::size_t size) {
  if (failed()) return false;
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  while (size > 0) {
    const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    const int written = _write(fd_, bytes, chunk);
    if (written < 0) {
      fail(errno);
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void OutputFile::close_file() {
  if (fd_ >= 0 && owned_ && _close(fd_) != 0) fail(errno);
  fd_ = -1;
  owned_ = false;
}

std::string OutputFile::copy_into_target(OnFailure on_failure) {
  const std::string written = temporary_;
  const std::string copying = copying_name(target_);
  const auto problem = [this](DWORD error_code) {
    return "cannot write " + name_ + ": " + win32::error_text(error_code);
  };
  // The target as it was: what went wrong, with the complete file kept or removed as
  // `on_failure` says.
  const auto untouched = [&](std::string said) {
    said += "; " + name_ + " is left as it was";
    if (temporary_ == copying && move_into_place(copying, written, false)) temporary_ = written;
    if (on_failure == OnFailure::discard) {
      remove_file(temporary_);
    } else {
      said += "; the whole file is in " + printable(temporary_);
    }
    temporary_.clear();
    return said;
  };
  // The target changed: the complete file stays under NAME.part, which the next run names.
  const auto damaged = [&](DWORD error_code) {
    temporary_.clear();
    return problem(error_code) + "; " + name_ + " may be damaged: the whole file is in " +
           printable(copying);
  };
  if (!move_into_place(written, copying, false)) {
    const DWORD error_code = GetLastError();
    return untouched(error_code == ERROR_ALREADY_EXISTS || error_code == ERROR_FILE_EXISTS
                         ? "cannot write " + name_ + ": another run is copying into it (" +
                               printable(copying) + ")"
                         : problem(error_code));
  }
  temporary_ = copying;
  copy_step(CopyStep::named);
  Handle from(CreateFileW(win32::wide(copying).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!from.valid() || !GetFileSizeEx(from.get(), &size)) return untouched(problem(GetLastError()));
  Handle to(CreateFileW(win32::wide(target_).c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER old_size{};
  if (!to.valid() || !GetFileSizeEx(to.get(), &old_size)) return untouched(problem(GetLastError()));
  const Room room = make_room(from.get(), to.get(), old_size.QuadPart, size.QuadPart);
  if (room == Room::none) return untouched(problem(GetLastError()));
  if (room == Room::lost) return damaged(GetLastError());
  copy_step(CopyStep::room_made);
  const std::int64_t head =
      room == Room::reserved ? size.QuadPart : std::min(size.QuadPart, old_size.QuadPart);
  if (!copy_range(from.get(), to.get(), 0, head)) return damaged(GetLastError());
  copy_step(CopyStep::written);
  // The old content's tail, past the end of the new.
  if (size.QuadPart < old_size.QuadPart && !set_size(to.get(), size.QuadPart)) {
    return damaged(GetLastError());
  }
  copy_step(CopyStep::cut);
  if (!FlushFileBuffers(to.get())) return damaged(GetLastError());
  CloseHandle(from.release());
  if (!CloseHandle(to.release())) return damaged(GetLastError());
  remove_file(copying);
  temporary_.clear();
  return {};
}

void OutputFile::discard() {
  const bool direct = temporary_ == target_;
  if (fd_ >= 0 && owned_) _close(fd_);
  fd_ = -1;
  owned_ = false;
  if (!direct && !temporary_.empty()) remove_file(temporary_);
  temporary_.clear();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

}  // namespace platform
