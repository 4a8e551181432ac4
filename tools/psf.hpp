// Reader of PC console fonts (PSF1 and PSF2, plain or gzip-compressed), used at build time to
// turn a font file into the compiled-in screen font.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/font.hpp"

namespace psf {

struct PsfFont {
  int glyph_count = 0;
  int width = 0;   // pixels
  int height = 0;  // rows per glyph
  int row_bytes = 0;
  std::vector<std::uint8_t> glyphs;  // glyph_count * height * row_bytes bytes

  // Row `row` of glyph `index`, the leftmost pixel in the top bit of the first byte.
  const std::uint8_t* row_of(int index, int row) const {
    return glyphs.data() + (static_cast<std::size_t>(index) * height + row) * row_bytes;
  }
};

// A font, or the reason there is none.
struct ReadResult {
  PsfFont font;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Decodes a PSF file's bytes; gzip data (starting 1F 8B) is inflated first.
ReadResult read(std::span<const std::uint8_t> bytes);
ReadResult read_file(const std::string& path);

// The 8x8 screen font from a PSF font: the first 8 rows of the first 256 glyphs. Needs a font
// 8 pixels wide with at least 256 glyphs of at least 8 rows; `error` says why not.
struct ScreenFontResult {
  platform::Font font{};
  std::string error;
  bool ok() const { return error.empty(); }
};
ScreenFontResult to_screen_font(const PsfFont& font);

}  // namespace psf
