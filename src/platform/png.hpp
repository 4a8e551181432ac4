// Screenshots: the screen as a 640x480 PNG in the palette's 8-bit colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/whole_file.hpp"

namespace platform {

// Writes the picture to `path` as OutputFile does (platform/whole_file.hpp): a failed write
// leaves nothing behind and never replaces what is not a regular file, nor one of `inputs`.
// Messages name `shown`, when given, instead of `path`. Returns an empty string, or what went
// wrong.
std::string write_png(const std::string& path, const Pixels& pixels,
                      const std::vector<InputFile>& inputs = {}, const std::string& shown = {});

// The same for any picture of colour numbers, `width` by `height` pixels, read through
// `colour_at(x, y)`.
std::string write_png(const std::string& path, int width, int height,
                      const std::function<std::uint8_t(int x, int y)>& colour_at,
                      const std::vector<InputFile>& inputs = {}, const std::string& shown = {});

}  // namespace platform
