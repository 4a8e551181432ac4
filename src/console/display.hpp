// Text grid and pixel operations of the 640x480 16-colour screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.hpp"

namespace console {

enum class Mode : std::int16_t { text = 0, graphics = 12 };
enum class EndOfLine { no, yes };
enum class Box { no, yes };

// Colour argument meaning "the current colour".
inline constexpr std::int16_t kOmitted = -1;
inline constexpr std::int16_t kSolid = -1;  // line style with all 16 bits set

struct DisplayState {
  Mode mode = Mode::text;
  platform::Pixels pixels{};
  int columns = 80;
  int rows = 30;
  int cursor_row = 1;
  int cursor_col = 1;  // columns + 1: past the end of the row
  int current_color = 15;
};

// The one display of the run.
DisplayState& display();

void clear_screen();
void set_screen_mode(std::int16_t mode);
void set_text_size(std::int16_t columns, std::int16_t rows);
void set_color(std::int16_t colour);
void locate(std::int16_t row, std::int16_t col);
void print_text(std::string_view text, EndOfLine end_of_line);
void print_number(std::int16_t value, EndOfLine end_of_line);
void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::int16_t colour, std::int16_t style, Box box);
void draw_circle(float x, float y, float radius, std::int16_t colour);
void flood_fill(float x, float y, std::int16_t paint, std::int16_t border);

// The steps that printing is made of, for the line editor.
void put_char(std::uint8_t byte);
void new_line();
// Exclusive-or of a block of the cell at (row, col) with `colour`: the whole cell, or only its
// lower half. Doing it twice restores the cell. Used for the line editor's cursor mark.
enum class CursorShape { whole_cell, lower_half };
void xor_cursor(int row, int col, CursorShape shape, int colour);

// Resets the display to its program-start state (text mode, black, 80x30).
void reset_display();

}  // namespace console
