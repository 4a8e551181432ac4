// Circle outlines and region fills: the head disc, the fill's bounds and its failures.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <utility>

#include "console/console.hpp"
#include "console/display.hpp"
#include "platform/headless/script_platform.hpp"

namespace {

using console::display;
using console::kOmitted;
using Point = std::pair<int, int>;

class CircleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::start(machine_);
    console::set_screen_mode(12);
    console::set_text_size(80, 60);
  }

  static int pixel(int x, int y) {
    return display()
        .pixels[static_cast<std::size_t>(y) * platform::kScreenWidth + static_cast<std::size_t>(x)];
  }
  static void set(int x, int y, int colour) {
    display().pixels[static_cast<std::size_t>(y) * platform::kScreenWidth +
                     static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(colour);
  }
  // Every pixel that is not colour 0.
  static std::set<Point> lit() {
    std::set<Point> points;
    for (int y = 0; y < platform::kScreenHeight; ++y) {
      for (int x = 0; x < platform::kScreenWidth; ++x) {
        if (pixel(x, y) != 0) points.insert({x, y});
      }
    }
    return points;
  }
  static void head_disc(int col, int row) {
    const auto x = static_cast<float>(8 * col - 4), y = static_cast<float>(8 * row - 4);
    console::draw_circle(x, y, 2.0f, kOmitted);
    console::flood_fill(x, y, kOmitted, kOmitted);
  }

  std::istringstream script_{""};
  std::ostringstream events_;
  platform::headless::ScriptPlatform machine_{script_, events_};
};

TEST_F(CircleTest, RadiusTwoRingIsTwelvePixels) {
  console::set_color(14);
  console::draw_circle(100.0f, 60.0f, 2.0f, kOmitted);
  std::set<Point> expected;
  for (const Point& offset : {Point{2, 0},
                              {-2, 0},
                              {0, 2},
                              {0, -2},
                              {1, 2},
                              {-1, 2},
                              {1, -2},
                              {-1, -2},
                              {2, 1},
                              {2, -1},
                              {-2, 1},
                              {-2, -1}}) {
    expected.insert({100 + offset.first, 60 + offset.second});
  }
  EXPECT_EQ(lit(), expected);
  for (const Point& p : expected) EXPECT_EQ(pixel(p.first, p.second), 14);
}

TEST_F(CircleTest, MidpointStepsForLargerRadii) {
  // Radius 5 visits (0,5), (1,5), (2,5), (3,4) and (4,3); the last two mirror onto the same 8
  // pixels and (0,5) onto 4, so the ring has 4 + 8 + 8 + 8 = 28 pixels.
  console::draw_circle(320.0f, 240.0f, 5.0f, 4);
  const std::set<Point> points = lit();
  EXPECT_EQ(points.size(), 28u);
  for (const Point& p : {Point{325, 240}, {321, 245}, {322, 245}, {323, 244}, {324, 243}}) {
    EXPECT_TRUE(points.count(p)) << p.first << "," << p.second;
  }
  // Radius 0 is one pixel; a circle partly off the screen draws its visible part.
  console::clear_screen();
  console::draw_circle(0.0f, 0.0f, 0.0f, 4);
  EXPECT_EQ(lit(), (std::set<Point>{{0, 0}}));
  console::draw_circle(0.0f, 0.0f, 2.0f, 4);
  EXPECT_EQ(lit(), (std::set<Point>{{0, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 1}}));
}

TEST_F(CircleTest, ArgumentsRoundHalfToEven) {
  console::draw_circle(100.5f, 61.5f, 0.0f, 4);   // 100 and 62
  console::draw_circle(200.0f, 100.0f, 0.5f, 4);  // radius 0
  console::draw_circle(301.5f, 100.4f, 1.5f, 4);  // (302, 100), radius 2
  EXPECT_EQ(pixel(100, 62), 4);
  EXPECT_EQ(pixel(200, 100), 4);
  EXPECT_EQ(pixel(304, 100), 4);
  EXPECT_EQ(pixel(302, 102), 4);
  EXPECT_EQ(lit().size(), 1u + 1u + 12u);
}

TEST_F(CircleTest, HeadDiscIsTheTwentyOnePixelTable) {
  console::set_color(14);
  head_disc(10, 7);  // cell from (72, 48)
  const std::set<int> columns_of_row[8] = {
      {}, {}, {3, 4, 5}, {2, 3, 4, 5, 6}, {2, 3, 4, 5, 6}, {2, 3, 4, 5, 6}, {3, 4, 5}, {}};
  std::set<Point> expected;
  for (int row = 0; row < 8; ++row) {
    for (const int col : columns_of_row[row]) expected.insert({72 + col, 48 + row});
  }
  EXPECT_EQ(lit(), expected);
  for (const Point& p : expected) EXPECT_EQ(pixel(p.first, p.second), 14);

  // Again on the same cell: nothing changes.
  const platform::Pixels before = display().pixels;
  head_disc(10, 7);
  EXPECT_EQ(display().pixels, before);

  // A printed space erases it completely.
  console::locate(7, 10);
  console::print_text(" ", console::EndOfLine::no);
  EXPECT_TRUE(lit().empty());
}

TEST_F(CircleTest, DiscLeavesColourAndCursorAndOtherPixelsAlone) {
  console::set_color(10);
  console::locate(20, 30);
  // Pixels of other colours in the cell, inside and outside the ring's square.
  set(8 * 4 - 8, 8 * 4 - 8, 4);          // corner of the cell (4, 4)
  set(8 * 4 - 4 + 2, 8 * 4 - 4 + 2, 4);  // corner of the ring's square: outside the ring
  console::set_color(14);
  head_disc(4, 4);
  EXPECT_EQ(display().current_color, 14);
  EXPECT_EQ(display().cursor_row, 20);
  EXPECT_EQ(display().cursor_col, 30);
  EXPECT_EQ(pixel(24, 24), 4);
  EXPECT_EQ(pixel(30, 30), 4);
  EXPECT_EQ(lit().size(), 21u + 2u);
  console::print_text("A", console::EndOfLine::no);
  EXPECT_EQ(display().cursor_col, 31);
}

TEST_F(CircleTest, FillStartedOnTheBorderColourChangesNothing) {
  console::draw_circle(50.0f, 50.0f, 2.0f, 14);
  const platform::Pixels before = display().pixels;
  console::flood_fill(52.0f, 50.0f, 14, 14);  // on the ring
  console::set_color(14);
  console::flood_fill(52.0f, 50.0f, kOmitted, kOmitted);
  EXPECT_EQ(display().pixels, before);
}

TEST_F(CircleTest, FillInsideARingNeverLeaks) {
  // Rings of every radius the midpoint steps draw up to 12, filled in another paint colour.
  for (int r = 1; r <= 12; ++r) {
    console::clear_screen();
    console::draw_circle(320.0f, 240.0f, static_cast<float>(r), 4);
    console::flood_fill(320.0f, 240.0f, 10, 4);
    for (const Point& p : lit()) {
      const int dx = p.first - 320, dy = p.second - 240;
      ASSERT_LE(dx * dx + dy * dy, (r + 1) * (r + 1)) << "radius " << r;
    }
    // The outside stays black: a leak would reach the screen's corners.
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(639, 479), 0);
    EXPECT_EQ(pixel(320, 240), 10);
  }
}

TEST_F(CircleTest, FillReachesTheWholeFourConnectedRegion) {
  // A box split by a wall with one gap. A line already in the paint colour cuts off the way
  // to the gap: the fill must pass through it to reach the far chamber.
  console::draw_line(10, 10, 60, 40, 4, console::kSolid, console::Box::yes);
  console::draw_line(30, 10, 30, 40, 4, console::kSolid, console::Box::no);
  console::draw_line(20, 11, 20, 39, 10, console::kSolid, console::Box::no);
  set(30, 25, 0);  // the gap
  console::flood_fill(15.0f, 15.0f, 10, 4);
  EXPECT_EQ(pixel(25, 15), 10);
  EXPECT_EQ(pixel(30, 25), 10);
  EXPECT_EQ(pixel(59, 39), 10);  // behind the gap
  EXPECT_EQ(pixel(45, 12), 10);
  EXPECT_EQ(pixel(5, 5), 0);
  EXPECT_EQ(pixel(61, 41), 0);
  int painted = 0;
  for (const Point& p : lit()) painted += pixel(p.first, p.second) == 10;
  EXPECT_EQ(painted, 49 * 29 - 28);  // the inside of the box less the wall, plus the gap
  EXPECT_EQ(pixel(30, 11), 4);
}

TEST_F(CircleTest, FillOfTheWholeEmptyScreen) {
  console::set_color(4);
  console::flood_fill(639.0f, 0.0f, kOmitted, kOmitted);
  EXPECT_EQ(lit().size(), static_cast<std::size_t>(640 * 480));
  // A start point off the screen does nothing.
  console::clear_screen();
  console::flood_fill(-1.0f, 5.0f, 4, 4);
  console::flood_fill(640.0f, 5.0f, 4, 4);
  console::flood_fill(5.0f, 480.0f, 4, 4);
  EXPECT_TRUE(lit().empty());
}

TEST_F(CircleTest, Failures) {
  struct Case {
    const char* what;
    void (*call)();
    const char* message;
  };
  const Case cases[] = {
      {"negative radius", [] { console::draw_circle(10, 10, -1.0f, 4); },
       console::kIllegalFunctionCall},
      {"circle colour 16", [] { console::draw_circle(10, 10, 2, 16); },
       console::kIllegalFunctionCall},
      {"fill colour 16", [] { console::flood_fill(10, 10, 16, 4); }, console::kIllegalFunctionCall},
      {"fill border -2", [] { console::flood_fill(10, 10, 4, -2); }, console::kIllegalFunctionCall},
      {"centre x 32767.5", [] { console::draw_circle(32767.5f, 0, 2, 4); }, console::kOverflow},
      {"centre y -32769", [] { console::draw_circle(0, -32769.0f, 2, 4); }, console::kOverflow},
      {"radius 40000", [] { console::draw_circle(0, 0, 40000.0f, 4); }, console::kOverflow},
      {"fill x 1e9", [] { console::flood_fill(1e9f, 0, 4, 4); }, console::kOverflow},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const console::FatalError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.what;
    }
  }
  // At the edges of the 16-bit range: accepted, and off the screen.
  console::draw_circle(32767.4f, -32768.0f, 32767.0f, 4);
  console::flood_fill(-32768.0f, 32766.5f, 4, 4);  // 32766: even
  EXPECT_TRUE(lit().empty());
}

TEST(CircleInTextMode, IsAnIllegalFunctionCall) {
  std::istringstream script("");
  std::ostringstream events;
  platform::headless::ScriptPlatform machine(script, events);
  console::start(machine);
  EXPECT_THROW(console::draw_circle(10, 10, 2, 4), console::FatalError);
  EXPECT_THROW(console::flood_fill(10, 10, 4, 4), console::FatalError);
}

}  // namespace
