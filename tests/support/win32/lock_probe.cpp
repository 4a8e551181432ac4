// Whether a lock file is free, asked with LockFileEx without waiting.
#include "support/lock_probe.hpp"

#include <windows.h>

namespace testing_support {

// Tries to take the whole file's lock and gives it straight back, so the answer holds only for the
// moment of the call. A file that cannot be opened counts as not free.
bool lock_is_free(const std::filesystem::path& path) {
  // OPEN_ALWAYS creates a missing file, which can then be locked like one that was there.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED from_start{};
  const bool free = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                               MAXDWORD, MAXDWORD, &from_start);
  if (free) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &from_start);
  CloseHandle(file);
  return free;
}

}  // namespace testing_support
