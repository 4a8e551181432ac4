// input_number: the prompt, the line editor's echo and cursor mark on the graphics screen, the
// re-prompt after a refused line, and the break.
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/input.hpp"
#include "console/line_editor.hpp"
#include "console/number.hpp"
#include "console/screen_write.hpp"

namespace console {
namespace {

struct Cell {
  int row = 0;
  int col = 0;
};

// The screen cells of the line's echo, one for each edit position, laid out as printing lays
// out characters: past the last column the echo continues in column 1 of the next row, and at
// the bottom of the text window the window scrolls. Cells are laid out only when first needed
// and keep their place afterwards, following the text when the window scrolls.
class Echo {
 public:
  Echo() {
    const DisplayState& screen = display();
    Cell first{screen.cursor_row, screen.cursor_col};
    if (first.col > screen.columns) first = {wrap(first.row), 1};
    cells_.push_back(first);
  }

  Cell cell(std::size_t position) {
    while (cells_.size() <= position) {
      const Cell last = cells_.back();
      if (last.col < display().columns) {
        cells_.push_back({last.row, last.col + 1});
      } else {
        const int row = wrap(last.row);
        cells_.push_back({row, 1});
      }
    }
    return cells_[position];
  }

  // Paints the character (or a blank) of one position.
  void paint(std::size_t position, char byte) {
    const Cell at = cell(position);
    if (at.row < 1) return;  // scrolled off the top
    move_cursor(at);
    put_char(static_cast<std::uint8_t>(byte));
  }

  // Puts the text cursor on the cell of a position (on row 1 if that has scrolled off).
  void move_cursor(Cell at) {
    DisplayState& screen = display();
    screen.cursor_row = at.row < 1 ? 1 : at.row;
    screen.cursor_col = at.col;
  }

 private:
  // A new line after a row that is full; returns the row it leads to.
  int wrap(int row) {
    DisplayState& screen = display();
    if (row < screen.rows - 1) return row + 1;  // no scrolling
    screen.cursor_row = row;
    screen.cursor_col = screen.columns + 1;
    new_line();
    // The text window moved up one row; the last row stays where it is.
    for (Cell& placed : cells_) {
      if (placed.row < screen.rows) --placed.row;
    }
    return screen.cursor_row;
  }

  std::vector<Cell> cells_;
};

// The exclusive-or block that marks the edit position; drawing it twice removes it.
void toggle_mark(Cell at, EditMode mode, int colour) {
  if (at.row < 1) return;
  xor_cursor(at.row, at.col,
             mode == EditMode::overwrite ? CursorShape::whole_cell : CursorShape::lower_half,
             colour);
}

KeyString next_key() {
  for (;;) {
    KeyString key = poll_key();
    if (!key.empty()) return key;
  }
}

void put_text(std::string_view text) {
  ScreenWrite write;
  for (const char byte : text) put_char(static_cast<std::uint8_t>(byte));
}

// Ctrl+C or Ctrl+Break: the run is broken off after a last key press.
[[noreturn]] void break_off(const LineEditor& editor, Echo& echo) {
  machine().discard_keys();
  {
    ScreenWrite write;
    echo.move_cursor(echo.cell(editor.line().size()));
    put_text("*Break*");
    new_line();
    put_text("Hit any key to return to system");
  }
  next_key();
  machine().discard_keys();
  new_line();
  end_program();
}

// Reads one line with the editor, echoing it from the text cursor on. Leaves the text cursor
// in column 1 of the row below the edit position.
std::string read_line() {
  LineEditor editor;
  Echo echo;
  for (;;) {
    const int colour = display().current_color;
    const EditMode mode = editor.mode();
    const Cell mark = echo.cell(editor.position());
    toggle_mark(mark, mode, colour);
    const KeyString key = next_key();
    toggle_mark(mark, mode, colour);

    const KeyEffect effect = editor.press(key);
    if (effect.beep) beep();
    {
      ScreenWrite write;
      const std::string& line = editor.line();
      for (std::size_t i = effect.repaint_from; i < effect.repaint_to; ++i) {
        echo.paint(i, i < line.size() ? line[i] : ' ');
      }
    }
    if (effect.end == LineEnd::break_key) break_off(editor, echo);
    if (effect.end == LineEnd::enter) {
      const Cell at = echo.cell(editor.position());
      echo.move_cursor(at);
      new_line();
      return editor.line();
    }
  }
}

}  // namespace

void input_number(std::string_view prompt, float& destination) {
  for (;;) {
    // The prompt goes out character by character, so that a prompt reaching the right edge
    // continues on the next row rather than moving there as a whole.
    put_text(prompt);
    const NumberReading reading = read_number(read_line());
    if (reading.verdict == NumberVerdict::accepted) {
      destination = reading.value;
      return;
    }
    new_line();
    if (reading.verdict == NumberVerdict::overflow) print_text(kOverflow, EndOfLine::yes);
    print_text("Redo from start", EndOfLine::yes);
  }
}

}  // namespace console
