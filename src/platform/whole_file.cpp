// Files that appear whole or not at all, through a temporary file beside the target.
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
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
  std::string path;  // the file written in the end: `path` with its links followed
  mode_t mode = 0;   // for a replaced file: the mode it gets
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
    target = Target{Target::Way::direct, path, 0};
    return true;
  }
  bool through_proc = false;
  if (!follow_links(path, target.path, through_proc)) return false;
  if (through_proc) {
    target = Target{Target::Way::direct, path, 0};
    return true;
  }
  if (name_of(target.path).empty()) {
    errno = EISDIR;
    return false;
  }
  target.way = Target::Way::replace;
  target.mode = exists ? (status.st_mode & 07777) : new_file_mode();
  return true;
}

}  // namespace

OutputFile::OutputFile() : buffer_(kBufferBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::open(const std::string& path) {
  name_ = printable(path);
  Target target;
  if (!find_target(path, target)) return "cannot write " + name_ + ": " + std::strerror(errno);
  target_ = target.path;
  if (target.way == Target::Way::direct) {
    // A regular file reached through /proc is an open file of this process, written anew.
    struct stat status {};
    const bool regular = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd_ < 0) return "cannot write " + name_ + ": " + std::strerror(errno);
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

int OutputFile::sync() { return flush() ? 0 : -1; }

void OutputFile::close_file() {
  if (fd_ >= 0 && owned_ && ::close(fd_) != 0) fail(errno);
  fd_ = -1;
  owned_ = false;
}

std::string OutputFile::commit(OnFailure on_failure) {
  if (fd_ < 0) return failed() ? error_ : "cannot write " + name_ + ": the file is not open";
  flush();
  const bool direct = temporary_ == target_;
  close_file();
  if (direct) return error_;
  if (failed() && on_failure == OnFailure::discard) {
    std::remove(temporary_.c_str());
    temporary_.clear();
    return error_;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error_number = errno;
    std::remove(temporary_.c_str());
    temporary_.clear();
    return failed() ? error_ : "cannot write " + name_ + ": " + std::strerror(error_number);
  }
  temporary_.clear();
  return error_;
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
