// Reading the 80x60 text grid back from the pixels, for scripted runs and tests.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace platform::headless {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 60;

// The character in the 8x8 cell at (row, col), counted from 1: the code page 437 byte whose
// glyph the cell shows exactly, in one colour on colour 0. An all-black cell reads as a blank;
// a cell that matches no glyph gives nothing.
std::optional<std::uint8_t> cell_character(const Pixels& pixels, int row, int col);

// The colour of the cell's set pixels; 0 for an all-black cell, -1 for a cell in more than one
// colour on black.
int cell_colour(const Pixels& pixels, int row, int col);

// The 60 rows of the grid, 80 characters each, in UTF-8; unreadable cells as "?".
std::array<std::string, kTextRows> screen_text(const Pixels& pixels);

}  // namespace platform::headless
