// Files that appear whole or not at all, through a temporary file beside the target.
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>  // renameat2 too
#include <cstring>

#include "platform/file_moves.hpp"
#include "platform/printable.hpp"

namespace platform {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
// Links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;
// The temporary file's name: the target's, then this; the part before cut short when the whole
// would be longer than a file name can be.
constexpr const char* kTemporarySuffix = ".XXXXXX.part";
constexpr std::size_t kTemporarySuffixLength = 5;  // ".part", after the six X of mkstemps
constexpr std::size_t kMaxName = NAME_MAX;

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode bits a new file gets from open(2): 0666 less the umask.
mode_t new_file_mode() {
  static const mode_t mask = [] {
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return 0666 & ~mask;
}

// Where writing `path` leads.
struct Target {
  enum class Way { replace, direct } way = Way::replace;
  std::string path;       // the file written in the end: `path` with its links followed
  mode_t mode = 0;        // for a replaced file: the mode it gets
  bool exists = false;    // for a replaced file: there is one now
  struct stat status {};  // and what it is
};

// Follows the symbolic links of `path` to the name they end at. A link into /proc (such as
// /dev/stdout) names an open file rather than a place: the end is then `path` itself, opened.
// Errno set and false when the links cannot be followed.
bool follow_links(const std::string& path, std::string& end, bool& through_proc) {
  end = path;
  through_proc = false;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat status {};
    if (::lstat(end.c_str(), &status) != 0) return errno == ENOENT;  // a name to create
    if (!S_ISLNK(status.st_mode)) return true;
    if (end.rfind("/proc/", 0) == 0) {
      through_proc = true;
      return true;
    }
    std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t length = ::readlink(end.c_str(), link.data(), link.size() - 1);
    if (length < 0) return false;
    const std::string to(link.data(), static_cast<std::size_t>(length));
    if (to.rfind('/', 0) == 0) {
      end = to;
    } else {
      end = directory_of(end);
      end += '/';
      end += to;
    }
  }
  errno = ELOOP;
  return false;
}

// Errno set and false when `path` cannot be written at all.
bool find_target(const std::string& path, Target& target) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    target = Target{Target::Way::direct, path, 0, true, status};
    return true;
  }
  bool through_proc = false;
  if (!follow_links(path, target.path, through_proc)) return false;
  if (through_proc) {
    target = Target{Target::Way::direct, path, 0, true, status};
    return true;
  }
  if (name_of(target.path).empty()) {
    errno = EISDIR;
    return false;
  }
  // A file the user may not write is not replaced either, as cp does not replace it.
  if (exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  target.way = Target::Way::replace;
  target.mode = exists ? (status.st_mode & 07777) : new_file_mode();
  target.exists = exists;
  target.status = status;
  return true;
}

// Writes all of `size` bytes at `offset`; errno set and false when that failed.
bool write_all_at(int fd, const char* bytes, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// Copies the bytes from `begin` to `end` of `from` to the same place in `to`; errno set and false
// when that failed.
bool copy_range(int from, int to, off_t begin, off_t end) {
  std::vector<char> chunk(kBufferBytes);
  while (begin < end) {
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - begin, kBufferBytes));
    const ssize_t got = ::pread(from, chunk.data(), wanted, begin);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the complete file became shorter
      return false;
    }
    if (!write_all_at(to, chunk.data(), static_cast<std::size_t>(got), begin)) return false;
    begin += got;
  }
  return true;
}

// The name of a file of the writer's beside `target`: the target's name, cut short in front as
// the temporary file's is, then `suffix`.
std::string beside(const std::string& target, const char* suffix) {
  std::string name = name_of(target);
  const std::size_t room = kMaxName - std::strlen(kTemporarySuffix);
  if (name.size() > room) name.resize(room);
  return (target.find('/') == std::string::npos ? "" : directory_of(target) + "/") + name + suffix;
}

// Where the complete file stays while it is copied into the target in place.
std::string copying_name(const std::string& target) { return beside(target, ".part"); }

// The two ends of a copy in place: the complete file read, the target written.
struct CopyFiles {
  int from = -1;
  int to = -1;
  struct stat complete {};
  struct stat old {};

  // Errno set and false when either cannot be opened.
  bool open(const std::string& complete_path, const std::string& target) {
    from = ::open(complete_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0 || ::fstat(from, &complete) != 0) return false;
    to = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    return to >= 0 && ::fstat(to, &old) == 0;
  }
  // Errno set and false when what was written into the target could not be closed.
  bool close() {
    ::close(from);
    from = -1;
    const int closed = ::close(to);
    to = -1;
    return closed == 0;
  }
  ~CopyFiles() {
    const int error_number = errno;
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    errno = error_number;
  }
};

// How the target was given room for `size` bytes.
enum class Room {
  reserved,      // by the file system, the old content untouched
  tail_written,  // what of the new content lies past the old end is written; the rest is not
  none,          // no room, the old content untouched (errno set)
  lost,          // no room, and the old length could not be restored (errno set)
};

// Makes room in `to` for the `size` bytes of `from` before the old content is touched, so that
// a full disk fails first: with the file system's own reservation (never glibc's emulation of
// posix_fallocate, which writes into the file), else by writing the new content's part past the
// old end first, cutting the file back to its old length when that fails.
Room make_room(int from, int to, off_t old_size, off_t size) {
  if (size == 0 || ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return Room::reserved;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return Room::none;
  // Overwriting blocks the file has needs no more room.
  if (size <= old_size) return Room::tail_written;
  if (!copy_range(from, to, old_size, size)) {
    const int error_number = errno;
    const bool restored = ::ftruncate(to, old_size) == 0;
    errno = error_number;
    return restored ? Room::none : Room::lost;
  }
  return Room::tail_written;
}

}  // namespace

bool rename_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link does not replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { std::remove(path.c_str()); }

Found what_is_at(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Found::nothing;
  return S_ISREG(status.st_mode) ? Found::regular_file : Found::other;
}

std::string last_file_error() { return std::strerror(errno); }

std::optional<InputFile> input_file(const std::string& path, std::string role) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return InputFile{path, std::move(role), status.st_dev, status.st_ino};
}

std::optional<InputFile> input_file(int fd, const std::string& name, std::string role) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return InputFile{name, std::move(role), status.st_dev, status.st_ino};
}

std::string interrupted_copy(const std::string& path) {
  std::string end;
  bool through_proc = false;
  if (path.empty() || !follow_links(path, end, through_proc) || through_proc ||
      name_of(end).empty()) {
    return {};
  }
  // A copy in place goes only into a regular file that is there.
  struct stat status {};
  if (::stat(end.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  const std::string part = copying_name(end);
  if (::lstat(part.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return stopped_copy_message(path, part);
}

std::string OutputFile::open(const std::string& path, Targets targets,
                             const std::vector<InputFile>& inputs) {
  name_ = shown_.empty() ? printable(path) : shown_;
  in_place_ = false;
  synced_ = false;
  Target target;
  if (!find_target(path, target)) return "cannot write " + name_ + ": " + std::strerror(errno);
  if (targets == Targets::regular_only && target.way == Target::Way::direct) {
    return "cannot write " + name_ + ": not a regular file";
  }
  if (target.exists && S_ISREG(target.status.st_mode)) {
    for (const InputFile& input : inputs) {
      if (input.device == target.status.st_dev && input.inode == target.status.st_ino) {
        return "cannot write " + name_ + ": it is the same file as " + input.role + " " +
               printable(input.path);
      }
    }
  }
  if (target.way == Target::Way::replace) {
    // What a stopped copy left is not written over: it may be the only whole copy.
    if (const std::string left = interrupted_copy(path); !left.empty()) {
      return "cannot write " + name_ + ": " + left;
    }
  }
  target_ = target.path;
  if (target.way == Target::Way::direct) {
    // A regular file reached through /proc is an open file of this process, written anew.
    const bool regular = S_ISREG(target.status.st_mode);
    // Opened without waiting: a FIFO that nothing reads would keep the open waiting for ever.
    fd_ = ::open(path.c_str(),
                 O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (regular ? O_TRUNC : 0));
    if (fd_ < 0 && errno == ENXIO && S_ISFIFO(target.status.st_mode)) {
      return "cannot write " + name_ + ": nothing reads from the FIFO";
    }
    if (fd_ < 0) return "cannot write " + name_ + ": " + std::strerror(errno);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags != -1) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    temporary_ = target_;
  } else {
    std::string pattern = beside(target_, kTemporarySuffix);
    fd_ = ::mkostemps(pattern.data(), static_cast<int>(kTemporarySuffixLength), O_CLOEXEC);
    if (fd_ < 0 && (errno == EACCES || errno == EPERM)) {
      // The file itself may be writable: what refuses is its directory.
      return "cannot write " + name_ + ": no permission to create files in " +
             printable(directory_of(target_));
    }
    if (fd_ < 0) return "cannot write " + name_ + ": " + std::strerror(errno);
    temporary_ = pattern;
    owned_ = true;
    if (target.exists) {
      // A file with other names, or one whose owner or group the new file cannot be given,
      // is written in place once the temporary file is complete.
      struct stat made {};
      const bool same_owner = ::fstat(fd_, &made) == 0 && made.st_uid == target.status.st_uid &&
                              made.st_gid == target.status.st_gid;
      in_place_ = target.status.st_nlink > 1 ||
                  (!same_owner && ::fchown(fd_, target.status.st_uid, target.status.st_gid) != 0);
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    if (::fchmod(fd_, target.mode) != 0) {
      const int error_number = errno;
      discard();
      return "cannot write " + name_ + ": " + std::strerror(error_number);
    }
  }
  owned_ = true;
  error_.clear();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return {};
}

bool OutputFile::writes_into(int fd) const {
  struct stat mine {};
  struct stat other {};
  return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::fstat(fd, &other) == 0 &&
         mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool OutputFile::write_out(const char* bytes, std::size_t size) {
  if (failed()) return false;
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void OutputFile::close_file() {
  if (fd_ >= 0 && owned_ && ::close(fd_) != 0) fail(errno);
  fd_ = -1;
  owned_ = false;
}

std::string OutputFile::copy_into_target(OnFailure on_failure) {
  const std::string written = temporary_;
  const std::string copying = copying_name(target_);
  const auto problem = [this](int error_number) {
    return "cannot write " + name_ + ": " + std::strerror(error_number);
  };
  // The target as it was: what went wrong, with the complete file kept or removed as
  // `on_failure` says.
  const auto untouched = [&](std::string said) {
    said += "; " + name_ + " is left as it was";
    if (temporary_ == copying && rename_without_replacing(copying, written)) temporary_ = written;
    if (on_failure == OnFailure::discard) {
      std::remove(temporary_.c_str());
    } else {
      said += "; the whole file is in " + printable(temporary_);
    }
    temporary_.clear();
    return said;
  };
  // The target changed: the complete file stays under NAME.part, which the next run names.
  const auto damaged = [&](int error_number) {
    temporary_.clear();
    return problem(error_number) + "; " + name_ + " may be damaged: the whole file is in " +
           printable(copying);
  };
  if (!rename_without_replacing(written, copying)) {
    return untouched(errno == EEXIST
                         ? "cannot write " + name_ + ": another run is copying into it (" +
                               printable(copying) + ")"
                         : problem(errno));
  }
  temporary_ = copying;
  copy_step(CopyStep::named);
  CopyFiles files;
  if (!files.open(copying, target_)) return untouched(problem(errno));
  const off_t size = files.complete.st_size;
  const off_t old_size = files.old.st_size;
  const Room room = make_room(files.from, files.to, old_size, size);
  if (room == Room::none) return untouched(problem(errno));
  if (room == Room::lost) return damaged(errno);
  copy_step(CopyStep::room_made);
  const off_t head = room == Room::reserved ? size : std::min(size, old_size);
  if (!copy_range(files.from, files.to, 0, head)) return damaged(errno);
  copy_step(CopyStep::written);
  // The old content's tail, past the end of the new.
  if (size < old_size && ::ftruncate(files.to, size) != 0) return damaged(errno);
  copy_step(CopyStep::cut);
  if (!files.close()) return damaged(errno);
  std::remove(copying.c_str());
  temporary_.clear();
  return {};
}

void OutputFile::discard() {
  const bool direct = temporary_ == target_;
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  if (!direct && !temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

}  // namespace platform
