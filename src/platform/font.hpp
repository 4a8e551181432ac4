// The screen font: the PC's 8x8 glyphs of code page 437, compiled in at build time.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// Eight rows, top row first; the most significant bit is the leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;
using Font = std::array<Glyph, 256>;

// The glyphs of all 256 bytes, in code page 437 order.
const Font& screen_font();

}  // namespace platform
