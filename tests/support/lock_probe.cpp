// Whether a lock file is free, asked with flock(2) without waiting.
#include "support/lock_probe.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testing_support {

bool lock_is_free(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace testing_support
