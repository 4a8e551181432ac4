// Text grid and pixel operations of the 640x480 16-colour screen.
#include "console/display.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/console.hpp"
#include "console/pixel_access.hpp"
#include "console/screen_write.hpp"
#include "platform/font.hpp"

namespace console {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

DisplayState state;

// Pixel rows per text row: 480 / 30 = 16, or 480 / 60 = 8.
int cell_height() { return kScreenHeight / state.rows; }

void blank_pixels() { state.pixels.fill(0); }

// Moves rows 2 to rows - 1 up by one cell; the bottom row of the text window becomes black.
void scroll_text_window() {
  const std::size_t row_bytes = static_cast<std::size_t>(cell_height()) * kScreenWidth;
  const std::size_t window_end = static_cast<std::size_t>(state.rows - 1) * row_bytes;
  // With 30 rows a text row is 16 * 640 = 10240 bytes and the window ends at 29 * 10240, so row 30
  // is neither moved nor cleared. The ranges overlap; a forward copy is right because the
  // destination starts before the source.
  std::copy(state.pixels.begin() + static_cast<std::ptrdiff_t>(row_bytes),
            state.pixels.begin() + static_cast<std::ptrdiff_t>(window_end), state.pixels.begin());
  std::fill(state.pixels.begin() + static_cast<std::ptrdiff_t>(window_end - row_bytes),
            state.pixels.begin() + static_cast<std::ptrdiff_t>(window_end), std::uint8_t{0});
}

std::string number_text(std::int16_t value) {
  // Widened to int first, so that -32768 has a magnitude. 5 becomes " 5 " and -5 becomes "-5 ".
  const int magnitude = std::abs(static_cast<int>(value));
  return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

}  // namespace

DisplayState& display() { return state; }

void reset_display() {
  ScreenWrite write;
  // Assigned in place, so references obtained from display() stay valid.
  state = DisplayState{};
}

void clear_screen() {
  ScreenWrite write;
  blank_pixels();
  state.cursor_row = 1;
  state.cursor_col = 1;
}

void set_screen_mode(std::int16_t mode) {
  if (mode != static_cast<std::int16_t>(Mode::graphics)) fail(kIllegalFunctionCall);
  // Asking for graphics again keeps the picture, cursor, colour and a 60-row grid.
  if (state.mode == Mode::graphics) return;
  ScreenWrite write;
  blank_pixels();
  state.mode = Mode::graphics;
  state.columns = 80;
  state.rows = 30;
  state.cursor_row = 1;
  state.cursor_col = 1;
  state.current_color = 15;
}

void set_text_size(std::int16_t columns, std::int16_t rows) {
  require_graphics();
  if (columns != 80 || (rows != 60 && rows != 30)) fail(kIllegalFunctionCall);
  // An unchanged row count clears nothing and leaves the cursor where it is.
  if (state.rows == rows) return;
  ScreenWrite write;
  blank_pixels();
  state.rows = rows;
  state.cursor_row = 1;
  state.cursor_col = 1;
}

void set_color(std::int16_t colour) {
  if (colour < 0 || colour > 15) fail(kIllegalFunctionCall);
  state.current_color = colour;
}

void locate(std::int16_t row, std::int16_t col) {
  if (row < 1 || row > state.rows || col < 1 || col > state.columns) {
    fail(kIllegalFunctionCall);
  }
  state.cursor_row = row;
  state.cursor_col = col;
}

void new_line() {
  state.cursor_col = 1;
  // The last row lies outside the scrolling window: a cursor there goes back to the row above,
  // which the scroll has just blanked. With 30 rows, leaving row 29 or row 30 both end on row 29.
  if (state.cursor_row == state.rows) {
    state.cursor_row = state.rows - 1;
    ScreenWrite write;
    scroll_text_window();
  } else if (state.cursor_row == state.rows - 1) {
    ScreenWrite write;
    scroll_text_window();
  } else {
    ++state.cursor_row;
  }
}

void put_char(std::uint8_t byte) {
  require_graphics();
  ScreenWrite write;
  // The wrap waits for the next character: after column 80 the cursor stands at 81, so filling a
  // row does not scroll by itself.
  if (state.cursor_col > state.columns) new_line();
  const platform::Glyph& glyph = platform::screen_font()[byte];
  const int height = cell_height();
  const int x0 = 8 * (state.cursor_col - 1);
  const int y0 = height * (state.cursor_row - 1);
  for (int y = 0; y < height; ++y) {
    // With the 30-row grid each font row covers two pixel rows.
    const std::uint8_t bits = glyph[static_cast<std::size_t>(y * 8 / height)];
    for (int x = 0; x < 8; ++x) {
      set_pixel(x0 + x, y0 + y, (bits & (0x80 >> x)) ? state.current_color : 0);
    }
  }
  ++state.cursor_col;
}

void print_text(std::string_view text, EndOfLine end_of_line) {
  require_graphics();
  ScreenWrite write;
  const int cells_left = state.columns - state.cursor_col + 1;
  // Text that does not fit moves whole to a new row: at column 78 three cells are left, so four
  // characters start below. From column 1 it stays, and put_char wraps whatever exceeds the row.
  if (static_cast<int>(text.size()) > cells_left && state.cursor_col > 1) new_line();
  for (const char byte : text) put_char(static_cast<std::uint8_t>(byte));
  if (end_of_line == EndOfLine::yes) new_line();
}

void print_number(std::int16_t value, EndOfLine end_of_line) {
  print_text(number_text(value), end_of_line);
}

void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::int16_t colour, std::int16_t style, Box box) {
  require_graphics();
  const int paint = colour_or(colour, state.current_color);
  const auto pattern = static_cast<std::uint16_t>(style);
  ScreenWrite write;
  // The pattern's bits, from the top bit, decide pixel by pixel along the whole figure.
  int step = 0;
  const auto plot = [&](int x, int y) {
    // The step advances for skipped pixels too, and runs on from one side of a box to the next.
    // Style -1 becomes 0xFFFF and draws every pixel.
    if (pattern & (0x8000u >> (step++ % 16))) set_pixel(x, y, paint);
  };
  if (box == Box::yes) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // The side at y1 comes first even when it is the lower one, and corners are plotted twice,
    // each visit using up a pattern bit.
    for (int x = left; x <= right; ++x) plot(x, y1);
    for (int x = left; x <= right; ++x) plot(x, y2);
    for (int y = top; y <= bottom; ++y) plot(x1, y);
    for (int y = top; y <= bottom; ++y) plot(x2, y);
    return;
  }
  // Bresenham from the left end, so that the order of the two points makes no difference.
  int ax = x1, ay = y1, bx = x2, by = y2;
  if (ax > bx || (ax == bx && ay > by)) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int dx = bx - ax, dy = std::abs(by - ay), sy = ay < by ? 1 : -1;
  int error = dx - dy;
  for (;;) {
    plot(ax, ay);
    if (ax == bx && ay == by) break;
    // Both tests use the error from before the step, so one pass can move diagonally. From (0,0)
    // to (4,2) the error starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
    const int twice = 2 * error;
    if (twice > -dy) {
      error -= dy;
      ++ax;
    }
    if (twice < dx) {
      error += dx;
      ay += sy;
    }
  }
}

void xor_cursor(int row, int col, CursorShape shape, int colour) {
  require_graphics();
  ScreenWrite write;
  const int height = cell_height();
  const int x0 = 8 * (col - 1);
  const int y0 = height * (row - 1);
  const int first = shape == CursorShape::whole_cell ? 0 : height / 2;
  for (int y = first; y < height; ++y) {
    for (int x = 0; x < 8; ++x) {
      // A cell past the end of the row, such as column 81 at x 640, has no pixels to change.
      if (!on_screen(x0 + x, y0 + y)) continue;
      auto& pixel = pixel_at(x0 + x, y0 + y);
      // The mask keeps the result within the 16 colours. Colour 15 turns a pixel of 7 into 8, and
      // a second pass turns it back.
      pixel = static_cast<std::uint8_t>((pixel ^ colour) & 0x0F);
    }
  }
}

}  // namespace console
