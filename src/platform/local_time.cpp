// Local time on a POSIX system: localtime_r and the offset it gives (tm_gmtoff).
#include "platform/local_time.hpp"

namespace platform {

bool local_time(std::time_t when, std::tm& local) { return localtime_r(&when, &local) != nullptr; }

std::optional<long> utc_offset_s(std::time_t when) {
  std::tm local{};
  if (!local_time(when, local)) return std::nullopt;
  return local.tm_gmtoff;
}

}  // namespace platform
