// The PSF font reader, over small font files that the tests build themselves.
#include "tools/psf.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/font.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Glyph g, row r has the byte g ^ (r * 17): every glyph and row distinct enough to notice
// an off-by-one in offsets.
std::uint8_t pattern(int glyph, int row) { return static_cast<std::uint8_t>(glyph ^ (row * 17)); }

// Builds a PSF1 file: a four-byte header, then `height` bytes per glyph with nothing between
// glyphs. The mode byte is 0x03 with 512 glyphs and 0x02 with 256, and it must agree with the loop
// below. psf1(9) has 4 + 256 * 9 = 2308 bytes.
Bytes psf1(int height, bool glyphs_512 = false) {
  Bytes bytes = {0x36, 0x04, static_cast<std::uint8_t>(glyphs_512 ? 0x03 : 0x02),
                 static_cast<std::uint8_t>(height)};
  for (int g = 0; g < (glyphs_512 ? 512 : 256); ++g) {
    for (int r = 0; r < height; ++r) bytes.push_back(pattern(g, r));
  }
  return bytes;
}

// Appends the low byte first, as the PSF2 header stores its numbers: 256 becomes 00 01 00 00.
void put32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Rows are padded to whole bytes, so a width of 12 gives (12 + 7) / 8 = 2 bytes a row, both with
// the same pattern. `header_size` must be at least 32, the size of the fields written here; less
// would cut them off.
Bytes psf2(int count, int width, int height, int header_size = 32) {
  const int row_bytes = (width + 7) / 8;
  Bytes bytes = {0x72, 0xB5, 0x4A, 0x86};
  put32(bytes, 0);
  put32(bytes, static_cast<std::uint32_t>(header_size));
  put32(bytes, 0);
  put32(bytes, static_cast<std::uint32_t>(count));
  put32(bytes, static_cast<std::uint32_t>(row_bytes * height));
  put32(bytes, static_cast<std::uint32_t>(height));
  put32(bytes, static_cast<std::uint32_t>(width));
  // Fills a longer header with 0xEE, so a reader that assumes 32 bytes takes the filler for glyph
  // rows and the comparison fails.
  bytes.resize(static_cast<std::size_t>(header_size), 0xEE);
  for (int g = 0; g < count; ++g) {
    for (int r = 0; r < height; ++r) {
      for (int b = 0; b < row_bytes; ++b) bytes.push_back(pattern(g, r));
    }
  }
  return bytes;
}

// Compresses in a single deflate call, which works because the buffer is sized from deflateBound
// and so holds the whole stream.
Bytes gzip(const Bytes& plain) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, static_cast<uLong>(plain.size())) + 64);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The ASSERTs return from this helper only, so a calling test goes on to its next file after a
// failure.
void expect_first_eight_rows(const psf::ReadResult& read) {
  ASSERT_TRUE(read.ok()) << read.error;
  const auto screen = psf::to_screen_font(read.font);
  ASSERT_TRUE(screen.ok()) << screen.error;
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < 8; ++r) {
      ASSERT_EQ(screen.font[static_cast<std::size_t>(g)][static_cast<std::size_t>(r)],
                pattern(g, r))
          << "glyph " << g << " row " << r;
    }
  }
}

TEST(Psf, ReadsPsf1PlainAndGzipAndDropsRowsPastEight) {
  // Nine rows show that glyphs are found by the file's height: with a step of 8, glyph 1 would
  // start at row 8 of glyph 0 and read 136 instead of 1.
  expect_first_eight_rows(psf::read(psf1(9)));
  expect_first_eight_rows(psf::read(gzip(psf1(9))));
  expect_first_eight_rows(psf::read(psf1(8, true)));
  // The reader keeps all 512 glyphs; it is the conversion to a screen font that takes the first
  // 256.
  EXPECT_EQ(psf::read(psf1(8, true)).font.glyph_count, 512);
}

TEST(Psf, ReadsPsf2WithItsHeaderSize) {
  expect_first_eight_rows(psf::read(psf2(256, 8, 8)));
  // More glyphs, more rows and a longer header than the screen font needs, all at once and
  // compressed.
  expect_first_eight_rows(psf::read(gzip(psf2(300, 8, 16, 48))));
  const auto wide = psf::read(psf2(256, 12, 10));
  ASSERT_TRUE(wide.ok()) << wide.error;
  EXPECT_EQ(wide.font.row_bytes, 2);
  EXPECT_FALSE(psf::to_screen_font(wide.font).ok());  // not 8 pixels wide
}

TEST(Psf, RefusesBadFilesWithAReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // One byte short is enough to be refused; the PSF2 file below keeps its full header but only 68
  // of its 2048 glyph bytes.
  Bytes truncated1 = psf1(8);
  truncated1.resize(truncated1.size() - 1);
  Bytes truncated2 = psf2(256, 8, 8);
  truncated2.resize(100);
  Bytes bad_gzip = gzip(psf1(8));
  bad_gzip.resize(bad_gzip.size() / 2);
  const Case cases[] = {
      {"empty", {}, "short file"},
      {"short", {0x36}, "short file"},
      {"psf1 header only", {0x36, 0x04, 0x00}, "short PSF1 header"},
      {"wrong magic", {'B', 'M', 0, 0, 0, 0}, "wrong magic"},
      {"truncated psf1", truncated1, "truncated font"},
      {"truncated psf2", truncated2, "truncated font"},
      {"psf2 short header", {0x72, 0xB5, 0x4A, 0x86, 0, 0}, "short PSF2 header"},
      {"truncated gzip", bad_gzip, "gzip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = psf::read(c.bytes);
    EXPECT_FALSE(read.ok());
    // Looks for a part of the message, so its other words can change without breaking the test.
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
  // Too few glyphs is no fault of the file: it reads well, and the conversion refuses it.
  const auto few = psf::read(psf2(128, 8, 8));
  ASSERT_TRUE(few.ok());
  EXPECT_NE(psf::to_screen_font(few.font).error.find("128 glyphs"), std::string::npos);
  EXPECT_FALSE(psf::read_file("/nonexistent/font.psf").ok());
}

TEST(ScreenFont, IsThePcFontCompiledIn) {
  const auto& font = platform::screen_font();
  EXPECT_EQ(font[' '], (platform::Glyph{}));
  EXPECT_EQ(font[0xDB], (platform::Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The upper half block covers rows 0-3 and nothing below.
  EXPECT_EQ(font[0xDF], (platform::Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_NE(font['A'], font['B']);
}

}  // namespace
