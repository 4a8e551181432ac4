// The icon the build draws: every installed PNG and the SVG show the pixels compiled into the
// program for the window, each PNG pixel a sharp square of them.
#include "app/icon.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/palette.hpp"
#include "support/png_file.hpp"

namespace {

using app::kIconPixels;
using app::kIconSide;

// The compiled pixels are palette numbers, while the image files hold full colours, so both are
// brought to one 0xRRGGBB number before they are compared. icon_rgb looks up a pixel and rgb_of
// turns its colour into that number: parts 0x12, 0x34 and 0x56 become 0x123456. The first test
// limits which colours the icon may use, and the other two hold the PNGs and the SVG to the same
// compiled pixels.
std::uint32_t rgb_of(std::uint8_t colour) {
  const platform::Rgb& rgb = platform::kPalette[colour & 0x0F];
  return std::uint32_t{rgb.r} << 16 | std::uint32_t{rgb.g} << 8 | rgb.b;
}

std::uint32_t icon_rgb(int x, int y) {
  // Pixels are stored row by row: with 16 to a side, x 3 and y 2 is entry 2 * 16 + 3 = 35.
  return rgb_of(kIconPixels[static_cast<std::size_t>(y) * kIconSide + static_cast<std::size_t>(x)]);
}

TEST(Icon, IsASnakeAndItsFoodOnBlack) {
  int black = 0, yellow = 0, green = 0;
  for (const std::uint8_t colour : kIconPixels) {
    black += colour == 0;
    yellow += colour == 14;
    green += colour == 10;
  }
  // Each comparison above adds 0 or 1, so the three counts reach the full total only if no other
  // colour occurs.
  EXPECT_EQ(black + yellow + green, kIconSide * kIconSide);
  EXPECT_GT(yellow, 0);
  EXPECT_GT(green, 0);
}

TEST(Icon, EveryPngIsTheCompiledPixelsScaledSharply) {
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const auto png =
        testing_support::read_png(std::string(KIEMURA_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                  std::to_string(size) + "/kiemura.png");
    // A wrong size ends the whole test here, before the loops ask for pixels the image may not
    // have.
    ASSERT_EQ(png.width, size);
    ASSERT_EQ(png.height, size);
    // Every size is a multiple of 16, so the division is exact: at 48 the scale is 3, and PNG
    // columns 45 to 47 all show icon column 15.
    const int scale = size / kIconSide;
    // Mismatches are counted and checked once, since a bad 256-pixel image could otherwise print
    // 65,536 failures.
    int wrong = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        wrong += png.at(x, y) != icon_rgb(x / scale, y / scale);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The SVG's rectangles, painted in their order onto a 16 x 16 grid, give the same pixels.
TEST(Icon, TheSvgPaintsTheSamePixelsWithoutSmoothing) {
  std::ifstream file(std::string(KIEMURA_ICON_DIR) + "/scalable/kiemura.svg");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  const std::string svg = text.str();
  EXPECT_NE(svg.find("viewBox=\"0 0 16 16\""), std::string::npos);
  EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);

  // A six-digit colour never sets the top byte, so a cell no rectangle covers cannot match any
  // icon colour.
  std::vector<std::uint32_t> painted(kIconSide * kIconSide, 0xFFFFFFFF);  // unpainted
  // x and y are optional as a pair; a rectangle without them starts at 0,0, the SVG default. The
  // pattern fixes the attribute order, so a rectangle written differently is not painted.
  const std::regex rect(
      R"re(<rect (?:x="(\d+)" y="(\d+)" )?width="(\d+)" height="(\d+)" fill="#([0-9a-f]{6})"/>)re");
  int rectangles = 0;
  // Later rectangles overwrite earlier ones, as SVG draws them, so the order of the matches
  // matters.
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it, ++rectangles) {
    const auto& match = *it;
    const int x0 = match[1].matched ? std::stoi(match[1]) : 0;
    const int y0 = match[2].matched ? std::stoi(match[2]) : 0;
    const int w = std::stoi(match[3]), h = std::stoi(match[4]);
    const auto colour = static_cast<std::uint32_t>(std::stoul(match[5], nullptr, 16));
    // Keeps the writes below inside the grid; the pattern takes digits only, so no coordinate is
    // negative.
    ASSERT_LE(x0 + w, kIconSide);
    ASSERT_LE(y0 + h, kIconSide);
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x)
        painted[static_cast<std::size_t>(y) * kIconSide + x] = colour;
    }
  }
  EXPECT_GT(rectangles, 1);
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      EXPECT_EQ(painted[static_cast<std::size_t>(y) * kIconSide + x], icon_rgb(x, y))
          << "at " << x << "," << y;
    }
  }
}

}  // namespace
