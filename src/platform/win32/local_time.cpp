// Local time on Windows: localtime_s, and the offset as the local calendar time read as UTC
// less the moment itself (its C library has no tm_gmtoff).
#include "platform/local_time.hpp"

#include <ctime>

namespace platform {

bool local_time(std::time_t when, std::tm& local) { return localtime_s(&local, &when) == 0; }

std::optional<long> utc_offset_s(std::time_t when) {
  std::tm local{};
  if (!local_time(when, local)) return std::nullopt;
  const std::time_t as_utc = _mkgmtime(&local);
  if (as_utc == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<long>(as_utc - when);
}

}  // namespace platform
