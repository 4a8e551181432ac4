// Files that appear whole or not at all, through a temporary file beside the target.
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>  // renameat2 too
#include <cstring>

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

}  // namespace

OutputFile::OutputFile() : buffer_(kBufferBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::open(const std::string& path, Targets targets) {
  name_ = printable(path);
  in_place_ = false;
  synced_ = false;
  Target target;
  if (!find_target(path, target)) return "cannot write " + name_ + ": " + std::strerror(errno);
  if (targets == Targets::regular_only && target.way == Target::Way::direct) {
    return "cannot write " + name_ + ": not a regular file";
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
    std::string name = name_of(target_);
    const std::size_t room = kMaxName - std::strlen(kTemporarySuffix);
    if (name.size() > room) name.resize(room);
    const std::string directory = directory_of(target_);
    std::string pattern =
        (target_.find('/') == std::string::npos ? "" : directory + "/") + name + kTemporarySuffix;
    fd_ = ::mkostemps(pattern.data(), static_cast<int>(kTemporarySuffixLength), O_CLOEXEC);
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

void OutputFile::adopt(int fd, const std::string& name) {
  fd_ = fd;
  owned_ = false;
  name_ = printable(name);
  target_.clear();
  temporary_.clear();
  error_.clear();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void OutputFile::fail(int error_number) {
  if (failed()) return;
  error_ = "cannot write " + name_ + ": " + std::strerror(error_number);
  if (report_) report_(error_);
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

bool OutputFile::flush() {
  const bool written = write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

OutputFile::int_type OutputFile::overflow(int_type c) {
  if (!flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputFile::sync() {
  if (!flush()) return -1;
  synced_ = true;
  return 0;
}

void OutputFile::close_file() {
  if (fd_ >= 0 && owned_ && ::close(fd_) != 0) fail(errno);
  fd_ = -1;
  owned_ = false;
}

bool OutputFile::copy_into_target() const {
  const int from = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat status {};
  const int to = ::fstat(from, &status) == 0
                     ? ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)
                     : -1;
  bool copied = to >= 0;
  // The room is taken first, so that a full disk fails before the old content is touched.
  if (copied && status.st_size > 0) {
    const int error_number = ::posix_fallocate(to, 0, status.st_size);
    if (error_number != 0 && error_number != EOPNOTSUPP && error_number != EINVAL) {
      errno = error_number;
      copied = false;
    }
  }
  std::vector<char> chunk(kBufferBytes);
  off_t offset = 0;
  while (copied) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    copied = write_all_at(to, chunk.data(), static_cast<std::size_t>(got), offset);
    offset += got;
  }
  if (copied) copied = ::ftruncate(to, offset) == 0;
  const int error_number = errno;
  if (to >= 0 && ::close(to) != 0 && copied) {
    copied = false;
  } else {
    errno = error_number;
  }
  ::close(from);
  return copied;
}

std::string OutputFile::keep_or_remove(OnFailure on_failure, const std::string& problem) {
  struct stat status {};
  const bool target_exists = ::lstat(target_.c_str(), &status) == 0;
  const std::string left =
      target_exists && S_ISREG(status.st_mode) ? "; " + name_ + " is left as it was" : "";
  if (on_failure == OnFailure::discard || !synced_) {
    std::remove(temporary_.c_str());
    temporary_.clear();
    return problem + left;
  }
  // Under the target's name only while that is free: an older file stays as it was.
  if (!target_exists &&
      ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    temporary_.clear();
    return problem;
  }
  const std::string kept = printable(temporary_);
  temporary_.clear();
  return problem + left + "; what was written is kept in " + kept;
}

std::string OutputFile::commit(OnFailure on_failure) {
  if (fd_ < 0) return failed() ? error_ : "cannot write " + name_ + ": the file is not open";
  flush();
  const bool direct = temporary_ == target_;
  close_file();
  if (direct) return error_;
  if (failed()) return keep_or_remove(on_failure, error_);
  if (in_place_) {
    if (!copy_into_target()) {
      // The target may be damaged now; the whole file is still in the temporary one.
      std::string problem = "cannot write " + name_ + ": " + std::strerror(errno) +
                            "; the whole file is in " + printable(temporary_);
      temporary_.clear();
      return problem;
    }
    std::remove(temporary_.c_str());
    temporary_.clear();
    return {};
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string problem = "cannot write " + name_ + ": " + std::strerror(errno);
    synced_ = true;  // the file is complete
    return keep_or_remove(on_failure, problem);
  }
  temporary_.clear();
  return {};
}

std::string OutputFile::commit_unfinished() {
  if (fd_ < 0) return {};
  flush();
  const bool direct = temporary_ == target_;
  close_file();
  if (direct) return error_;
  const std::string kept = keep_or_remove(OnFailure::keep_what_was_written, error_);
  return kept == error_ ? std::string() : kept;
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
