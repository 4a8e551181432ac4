// Test helper: the directory watch that until_done can pause on.
#include "support/waiting.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testing_support {

// Lets a wait sleep until something in a directory changes: the constructor sets up an inotify
// watch, and each call polls it for at most the time left, then empties it.
DirectoryChanges::DirectoryChanges(const std::filesystem::path& directory)
    : changes_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
      watching_(changes_ >= 0 &&
                inotify_add_watch(changes_, directory.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) >=
                    0) {}

DirectoryChanges::~DirectoryChanges() {
  if (changes_ >= 0) close(changes_);
}

void DirectoryChanges::operator()(std::chrono::milliseconds left) const {
  pollfd wait{changes_, POLLIN, 0};
  poll(&wait, 1, static_cast<int>(left.count()));
  char events[4096];
  // Events left unread would make the next poll return at once; the descriptor does not block, so
  // the loop ends when none remain.
  while (read(changes_, events, sizeof events) > 0) {
  }
}

}  // namespace testing_support
