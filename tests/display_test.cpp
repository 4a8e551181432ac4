// The display services against the framebuffer: modes, printing, new lines and scrolling,
// lines and boxes, and the "Illegal function call" for values out of range.
#include "console/display.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "console/console.hpp"
#include "platform/headless/screen_text.hpp"
#include "platform/headless/script_platform.hpp"

namespace {

using console::Box;
using console::display;
using console::EndOfLine;

// The tests reach the screen through display(), which belongs to no fixture object, so each test
// begins with console::start. Tests that loop over cases call it again to keep one case's pixels
// and cursor out of the next.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { console::start(machine_); }

  // Drawing and printing throw in the text mode that start leaves, so tests call this first. The
  // grid makes every character cell 8 by 8 pixels: 640 / 80 and 480 / 60.
  void graphics_80x60() {
    console::set_screen_mode(12);
    console::set_text_size(80, 60);
  }

  // There is no bounds check: x must be 0 to 639 and y 0 to 479.
  static int pixel(int x, int y) {
    return display().pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
  }
  static int count_pixels(int colour) {
    int n = 0;
    for (const auto p : display().pixels) n += p == colour;
    return n;
  }
  // A cell that matches no character reads as '?', so stray pixels show up as a text mismatch.
  static char char_at(int row, int col) {
    const auto c = platform::headless::cell_character(display().pixels, row, col);
    return c ? static_cast<char>(*c) : '?';
  }
  // Both end columns are included.
  static std::string row_text(int row, int from, int to) {
    std::string text;
    for (int col = from; col <= to; ++col) text += char_at(row, col);
    return text;
  }
  static std::pair<int, int> cursor() { return {display().cursor_row, display().cursor_col}; }

  // The two streams stand before machine_ because members are constructed in declaration order and
  // its constructor takes them.
  std::istringstream script_;
  std::ostringstream events_;
  platform::headless::ScriptPlatform machine_{script_, events_};
};

TEST_F(DisplayTest, FirstModeAndGridChangeLeaveABlankScreenInBrightWhite) {
  console::set_screen_mode(12);
  EXPECT_EQ(display().mode, console::Mode::graphics);
  EXPECT_EQ(display().rows, 30);
  EXPECT_EQ(display().current_color, 15);
  console::set_text_size(80, 60);
  EXPECT_EQ(display().rows, 60);
  EXPECT_EQ(cursor(), (std::pair{1, 1}));
  EXPECT_EQ(count_pixels(0), 640 * 480);
  // Printing shows that colour 15 reaches the pixels and is not just the stored value.
  console::print_text("A", EndOfLine::no);
  EXPECT_EQ(char_at(1, 1), 'A');
  EXPECT_EQ(platform::headless::cell_colour(display().pixels, 1, 1), 15);
}

TEST_F(DisplayTest, ModeAndGridCallsChangeNothingWhenAlreadyInForce) {
  graphics_80x60();
  console::set_color(10);
  console::locate(5, 5);
  console::print_text("kept", EndOfLine::no);
  const auto before = display().pixels;
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  EXPECT_EQ(display().pixels, before);
  EXPECT_EQ(display().current_color, 10);
  // The four letters of "kept" moved the cursor from column 5 to 9; a repeated mode or grid call
  // must not home it.
  EXPECT_EQ(cursor(), (std::pair{5, 9}));
}

TEST_F(DisplayTest, ClearScreenBlanksAndHomesButKeepsColourAndGrid) {
  graphics_80x60();
  console::set_color(14);
  console::locate(10, 10);
  console::print_text("x", EndOfLine::yes);
  console::clear_screen();
  EXPECT_EQ(count_pixels(0), 640 * 480);
  EXPECT_EQ(cursor(), (std::pair{1, 1}));
  EXPECT_EQ(display().current_color, 14);
  EXPECT_EQ(display().rows, 60);
}

TEST_F(DisplayTest, PrintTextFitTestAndCursor) {
  struct Case {
    int col;
    std::size_t length;
    EndOfLine end;
    int first_row, first_col;    // where the text's first character lands
    int cursor_row, cursor_col;  // afterwards
  };
  // Text moves to the next row when column + length - 1 exceeds 80, unless it starts in column 1.
  // From column 45, 36 characters end at 80 and stay, while 37 would end at 81 and move. Cursor
  // column 81 means the row is full but no new line has happened yet.
  const Case cases[] = {
      {45, 36, EndOfLine::yes, 10, 45, 11, 1},  // fits exactly; one row down, not two
      {45, 36, EndOfLine::no, 10, 45, 10, 81},  // past the end of the row
      {45, 37, EndOfLine::no, 11, 1, 11, 38},   // does not fit: starts on the next row
      {1, 80, EndOfLine::yes, 10, 1, 11, 1},
      {1, 81, EndOfLine::no, 10, 1, 11, 2},  // from column 1 it is not moved; it wraps
      {80, 1, EndOfLine::no, 10, 80, 10, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("col " + std::to_string(c.col) + " length " + std::to_string(c.length));
    console::start(machine_);
    graphics_80x60();
    console::locate(10, static_cast<std::int16_t>(c.col));
    console::print_text(std::string(c.length, 'X'), c.end);
    EXPECT_EQ(char_at(c.first_row, c.first_col), 'X');
    // The cell to the left must be blank, which shows the text did not begin earlier. Column 1 has
    // no such cell.
    if (c.first_col > 1) {
      EXPECT_EQ(char_at(c.first_row, c.first_col - 1), ' ');
    }
    EXPECT_EQ(cursor(), (std::pair{c.cursor_row, c.cursor_col}));
  }
}

TEST_F(DisplayTest, NumberFormat) {
  struct Case {
    std::int16_t value;
    std::string shown;
  };
  // A number takes a minus sign or a blank in front and always one blank behind, so 7 fills three
  // cells.
  const Case cases[] = {
      {0, " 0 "}, {7, " 7 "}, {12, " 12 "}, {-5, "-5 "}, {-32768, "-32768 "}, {32767, " 32767 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    console::start(machine_);
    graphics_80x60();
    console::set_color(15);
    console::locate(1, 70);  // "1" in column 70, so the fit test counts sign and blank
    console::print_text("#", EndOfLine::no);
    console::print_number(c.value, EndOfLine::yes);
    // The number starts right after the "#": three cells are columns 71 to 73, and the longest,
    // seven cells, ends at 77 and still fits.
    EXPECT_EQ(row_text(1, 71, 71 + static_cast<int>(c.shown.size()) - 1), c.shown);
    EXPECT_EQ(cursor(), (std::pair{2, 1}));
  }
  // Five cells are left from column 76: the seven of "-32768 " move to the next row.
  console::start(machine_);
  graphics_80x60();
  console::locate(1, 76);
  console::print_number(-32768, EndOfLine::no);
  EXPECT_EQ(row_text(2, 1, 7), "-32768 ");
}

TEST_F(DisplayTest, SpaceRepaintsTheWholeCellBlack) {
  graphics_80x60();
  // The outline and the line at y = 3 light pixels on the cell's edges and inside it, so a space
  // that only skipped over the cell would leave some behind.
  console::draw_line(0, 0, 7, 7, 14, console::kSolid, Box::yes);
  console::draw_line(0, 3, 7, 3, 14, console::kSolid, Box::no);
  console::locate(1, 1);
  console::print_text(" ", EndOfLine::no);
  EXPECT_EQ(count_pixels(0), 640 * 480);
}

// New lines scroll rows 1 to 59 only; row 60 keeps its text, and the cursor ends on row 59 whether
// it came from row 59 or 60.
TEST_F(DisplayTest, NewLineScrollsTheTextWindowButNotTheLastRow) {
  graphics_80x60();
  console::locate(1, 1);
  console::print_text("top", EndOfLine::no);
  console::locate(2, 1);
  console::print_text("second", EndOfLine::no);
  console::locate(59, 1);
  console::print_text("bottom", EndOfLine::no);
  console::locate(60, 1);
  console::print_text("fixed", EndOfLine::yes);  // new line from row 60
  EXPECT_EQ(cursor(), (std::pair{59, 1}));
  EXPECT_EQ(row_text(1, 1, 6), "second");
  EXPECT_EQ(row_text(58, 1, 6), "bottom");
  // Scrolling leaves the row it vacates blank.
  EXPECT_EQ(row_text(59, 1, 6), "      ");
  EXPECT_EQ(row_text(60, 1, 5), "fixed");

  console::locate(59, 1);
  console::print_text("again", EndOfLine::yes);  // new line from row 59: scroll, stay
  EXPECT_EQ(cursor(), (std::pair{59, 1}));
  EXPECT_EQ(row_text(58, 1, 5), "again");
  // The second scroll carries "bottom" from row 58 to 57.
  EXPECT_EQ(row_text(57, 1, 6), "bottom");
  EXPECT_EQ(row_text(60, 1, 5), "fixed");
}

TEST_F(DisplayTest, HorizontalLineEitherWayAndTheColourItLeaves) {
  graphics_80x60();
  console::set_color(14);
  console::draw_line(210, 200, 200, 200, console::kOmitted, console::kSolid, Box::no);
  const auto one_way = display().pixels;
  // Both ends are drawn: 200 to 210 is 11 pixels. The omitted colour falls back to the current
  // one, 14.
  EXPECT_EQ(count_pixels(14), 11);
  for (int x = 200; x <= 210; ++x) EXPECT_EQ(pixel(x, 200), 14) << x;
  console::clear_screen();
  console::draw_line(200, 200, 210, 200, console::kOmitted, console::kSolid, Box::no);
  EXPECT_EQ(display().pixels, one_way);
  // A colour passed to draw_line applies to that line alone and does not replace the current
  // colour.
  console::draw_line(0, 0, 639, 0, 4, console::kSolid, Box::no);
  EXPECT_EQ(display().current_color, 14);
}

TEST_F(DisplayTest, DashedLineRepeatsItsPatternFromTheLeftEnd) {
  // The game draws only solid lines; a style is a 16-bit pattern read from its top bit, one
  // bit a pixel, over and over along the line.
  graphics_80x60();
  // The cast is needed because 0xE4A1 is above 32767, the largest 16-bit signed value; the bit
  // pattern is kept.
  const auto style = static_cast<std::int16_t>(0xE4A1);  // 1110 0100 1010 0001
  const std::string expected =
      "###..#..#.#....#"
      "###..#..#.#....#"
      "###..#..";
  // The same pixels are expected from either direction, so the pattern is anchored at x = 100 and
  // not at the first point given.
  for (const auto& [from, to] : {std::pair{100, 139}, std::pair{139, 100}}) {
    SCOPED_TRACE(from);
    console::clear_screen();
    console::draw_line(static_cast<std::int16_t>(from), 50, static_cast<std::int16_t>(to), 50, 9,
                       style, Box::no);
    std::string drawn;
    for (int x = 100; x <= 139; ++x) drawn += pixel(x, 50) == 9 ? '#' : '.';
    EXPECT_EQ(drawn, expected);
    // Forty pixels take the pattern twice and then its first 8 bits: 7 + 7 + 4 = 18 set.
    EXPECT_EQ(count_pixels(9), 18);
  }
}

TEST_F(DisplayTest, PlayfieldBoxOutlineOnly) {
  graphics_80x60();
  console::draw_line(7, 15, 300, 457, 4, console::kSolid, Box::yes);
  int red = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool on_outline = ((x == 7 || x == 300) && y >= 15 && y <= 457) ||
                              ((y == 15 || y == 457) && x >= 7 && x <= 300);
      EXPECT_EQ(pixel(x, y), on_outline ? 4 : 0) << x << "," << y;
      red += on_outline;
      // Stops at the first wrong pixel; otherwise a misplaced box could report thousands of
      // failures.
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_EQ(count_pixels(4), red);
}

TEST_F(DisplayTest, DrawingOffTheScreenIsClipped) {
  graphics_80x60();
  console::draw_line(-20, -20, 700, 500, 2, console::kSolid, Box::yes);
  // All four edges lie outside the screen, so nothing is drawn. Clamping the corners to the screen
  // instead would draw a frame along its border.
  EXPECT_EQ(count_pixels(2), 0);
  console::draw_line(630, 479, 700, 479, 2, console::kSolid, Box::no);
  // Of the pixels from 630 to 700, only 630 to 639 are visible.
  EXPECT_EQ(count_pixels(2), 10);
}

TEST_F(DisplayTest, ValuesOutOfRangeAreIllegalFunctionCalls) {
  // Most values lie just past a limit. Column 81 is refused here even though printing can leave
  // the cursor there.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"mode 13", [] { console::set_screen_mode(13); }},
      {"colour 16", [] { console::set_color(16); }},
      {"colour -1", [] { console::set_color(-1); }},
      {"row 0", [] { console::locate(0, 1); }},
      {"row 61", [] { console::locate(61, 1); }},
      {"column 0", [] { console::locate(1, 0); }},
      {"column 81", [] { console::locate(1, 81); }},
      {"grid 40x25", [] { console::set_text_size(40, 25); }},
      {"line colour 16", [] { console::draw_line(0, 0, 1, 1, 16, console::kSolid, Box::no); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    console::start(machine_);
    // The 60-row grid has to be in force for row 61 to be the first one out of range.
    graphics_80x60();
    try {
      call();
      // Reached only when the call returns normally. An exception of another type is not caught
      // here and fails the test by itself.
      ADD_FAILURE() << "no error";
    } catch (const console::FatalError& error) {
      EXPECT_STREQ(error.what(), "Illegal function call");
    }
  }
  console::start(machine_);  // text mode: no drawing at all
  EXPECT_THROW(console::draw_line(0, 0, 1, 0, 4, console::kSolid, Box::no), console::FatalError);
  EXPECT_THROW(console::print_text("x", EndOfLine::no), console::FatalError);
}

}  // namespace
