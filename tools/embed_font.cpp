// Build step: turns a PSF font file into C++ source holding the 8x8 screen font, so the
// program reads no font file at run time.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/psf.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_font FONT.psf[.gz] OUTPUT.cpp\n";
    return 2;
  }
  const auto read = psf::read_file(argv[1]);
  if (!read.ok()) {
    std::cerr << argv[1] << ": " << read.error << "\n";
    return 2;
  }
  const auto screen = psf::to_screen_font(read.font);
  if (!screen.ok()) {
    std::cerr << argv[1] << ": " << screen.error << "\n";
    return 2;
  }
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary);
    out << "// Generated at build time from " << argv[1] << "; do not edit.\n"
        << "#include \"platform/font.hpp\"\n\nnamespace platform {\n\n"
        << "const Font& screen_font() {\n  static constexpr Font kFont{{\n";
    char cell[8];
    for (const auto& glyph : screen.font) {
      out << "      {{";
      for (std::size_t row = 0; row < glyph.size(); ++row) {
        std::snprintf(cell, sizeof cell, "0x%02X", glyph[row]);
        out << cell << (row + 1 < glyph.size() ? ", " : "");
      }
      out << "}},\n";
    }
    out << "  }};\n  return kFont;\n}\n\n}  // namespace platform\n";
    if (!out) {
      std::cerr << temporary << ": cannot write\n";
      return 2;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot write\n";
    return 2;
  }
  return 0;
}
