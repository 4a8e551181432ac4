// What the drawing operations of the display share: the graphics-mode check, the colour
// argument and clipped access to the pixels of the screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.hpp"
#include "console/display.hpp"

namespace console {

// Drawing and printing need the graphics screen: "Illegal function call" in text mode.
inline void require_graphics() {
  if (display().mode != Mode::graphics) fail(kIllegalFunctionCall);
}

// A colour argument: kOmitted gives `fallback`; anything outside 0 to 15 is an "Illegal
// function call".
inline int colour_or(std::int16_t colour, int fallback) {
  if (colour == kOmitted) return fallback;
  if (colour < 0 || colour > 15) fail(kIllegalFunctionCall);
  return colour;
}

// Figures may reach past the edges of the screen; only the pixels on it are drawn.
inline bool on_screen(int x, int y) {
  return x >= 0 && y >= 0 && x < platform::kScreenWidth && y < platform::kScreenHeight;
}

// Where the pixel at (x, y), which must be on the screen, lies in the pixels, row by row.
inline std::size_t pixel_index(int x, int y) {
  return static_cast<std::size_t>(y) * platform::kScreenWidth + static_cast<std::size_t>(x);
}

// The pixel at (x, y), which must be on the screen.
inline std::uint8_t& pixel_at(int x, int y) { return display().pixels[pixel_index(x, y)]; }

// Sets the pixel when it is on the screen.
inline void set_pixel(int x, int y, int colour) {
  if (on_screen(x, y)) pixel_at(x, y) = static_cast<std::uint8_t>(colour);
}

}  // namespace console
