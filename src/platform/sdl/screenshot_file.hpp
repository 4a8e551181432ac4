// Screenshots taken with a key: the PNG goes into the user's pictures directory under the time
// it was taken, and never over a file that is already there.
#pragma once

#include <ctime>
#include <string>

#include "platform/platform.hpp"

namespace platform::sdl {

// The user's pictures directory: $XDG_PICTURES_DIR, else the one that
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs) names, else ~/Pictures. Empty
// when there is no home directory.
std::string pictures_directory();

// kiemura-YYYYMMDD-HHMMSS.png in local time, with -2, -3 and so on before .png for `attempt`
// 2, 3 and so on.
std::string screenshot_name(std::time_t when, int attempt = 1);

struct SavedScreenshot {
  std::string path;     // where the picture went, when it was saved
  std::string problem;  // what went wrong, when it was not
};

// Writes `pixels` as a PNG into `directory` (created when missing) under the name of `when`;
// when that name is taken, under the next free one.
SavedScreenshot save_screenshot(const Pixels& pixels, const std::string& directory,
                                std::time_t when);

}  // namespace platform::sdl
