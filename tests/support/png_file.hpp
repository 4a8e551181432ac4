// Test helper: the pixels of a PNG file the program or the build wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PngPixels {
  int width = 0, height = 0;       // 0 when the file is not a readable PNG
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB for each pixel, row by row
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

// The PNG file at `path`; empty (no size, no pixels) when it cannot be read.
PngPixels read_png(const std::string& path);

}  // namespace testing_support
