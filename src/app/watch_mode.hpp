// `kiemura --watch FILE`: a recording played in the window at the pace it was played.
#pragma once

#include <iosfwd>
#include <string>

#include "app/window_settings.hpp"

namespace app {

// `kiemura --watch FILE`: the recording in FILE, checked before the window opens (refused
// with status 2 and the message --replay gives), watched in the window (app/watching.hpp).
int run_window_watched(const WindowSettings& settings, const std::string& path, std::ostream& err);

}  // namespace app
