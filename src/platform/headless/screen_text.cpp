// Reading the text grid back from the pixels through the screen font.
#include "platform/headless/screen_text.hpp"

#include <optional>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "platform/font.hpp"

namespace platform::headless {
namespace {

// A cell's set pixels as 64 bits, the top row in the highest byte.
std::uint64_t glyph_bits(const Glyph& glyph) {
  std::uint64_t bits = 0;
  for (const std::uint8_t row : glyph) bits = bits << 8 | row;
  return bits;
}

// Which byte shows each bit pattern. Where glyphs coincide the printable ASCII one wins, then
// the higher half, then the control symbols.
const std::unordered_map<std::uint64_t, std::uint8_t>& glyph_index() {
  static const auto index = [] {
    std::unordered_map<std::uint64_t, std::uint8_t> map;
    const Font& font = screen_font();
    const auto add = [&](int first, int last) {
      for (int byte = first; byte <= last; ++byte) {
        map.emplace(glyph_bits(font[static_cast<std::size_t>(byte)]),
                    static_cast<std::uint8_t>(byte));
      }
    };
    add(0x20, 0x7E);
    add(0x7F, 0xFF);
    add(0x00, 0x1F);
    return map;
  }();
  return index;
}

std::uint8_t pixel_at(const Pixels& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
}

}  // namespace

int cell_colour(const Pixels& pixels, int row, int col) {
  int colour = 0;
  for (int y = 8 * (row - 1); y < 8 * row; ++y) {
    for (int x = 8 * (col - 1); x < 8 * col; ++x) {
      const int here = pixel_at(pixels, x, y);
      if (here == 0) continue;
      if (colour != 0 && here != colour) return -1;
      colour = here;
    }
  }
  return colour;
}

std::optional<std::uint8_t> cell_character(const Pixels& pixels, int row, int col) {
  const int colour = cell_colour(pixels, row, col);
  if (colour == 0) return std::uint8_t{' '};
  if (colour < 0) return std::nullopt;
  std::uint64_t bits = 0;
  for (int y = 8 * (row - 1); y < 8 * row; ++y) {
    for (int x = 8 * (col - 1); x < 8 * col; ++x) {
      bits = bits << 1 | (pixel_at(pixels, x, y) != 0 ? 1u : 0u);
    }
  }
  const auto& index = glyph_index();
  const auto found = index.find(bits);
  if (found == index.end()) return std::nullopt;
  return found->second;
}

std::array<std::string, kTextRows> screen_text(const Pixels& pixels) {
  std::array<std::string, kTextRows> rows;
  for (int row = 1; row <= kTextRows; ++row) {
    std::string& line = rows[static_cast<std::size_t>(row - 1)];
    for (int col = 1; col <= kTextColumns; ++col) {
      const auto character = cell_character(pixels, row, col);
      append_utf8(line, character ? cp437_to_unicode(*character) : U'?');
    }
  }
  return rows;
}

}  // namespace platform::headless
