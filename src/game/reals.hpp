// Storing a real into a 16-bit field of the game: to the nearest integer, halfway to even.
#pragma once

#include <cmath>
#include <cstdint>

#include "console/console.hpp"

namespace game {

// The game's values always fit; a value that does not ends the run with "Overflow", as a
// 16-bit store of the game's language does, rather than wrapping silently.
inline std::int16_t to_int16(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding: nearest, ties to even
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) console::fail(console::kOverflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace game
