// Screenshot names: the local time they were taken.
#include "platform/local_time.hpp"
#include "platform/sdl/screenshot_file.hpp"

namespace platform::sdl {

std::string screenshot_name(std::time_t when, int attempt) {
  std::tm local{};
  platform::local_time(when, local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("kiemura-") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

}  // namespace platform::sdl
