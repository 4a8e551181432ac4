// Screenshots: the screen as a 640x480 PNG in the palette's 8-bit colours.
#pragma once

#include <string>

#include "platform/platform.hpp"

namespace platform {

// Writes the picture to `path` through a temporary file beside it, so a failed write leaves
// nothing behind. Returns an empty string, or what went wrong.
std::string write_png(const std::string& path, const Pixels& pixels);

}  // namespace platform
