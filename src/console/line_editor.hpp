// The line editor of input_number as a pure state machine: key strings in; the line, the edit
// position, the mode and the part of the echo to repaint out. It knows nothing of the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

inline constexpr std::size_t kMaxLineLength = 255;

enum class EditMode { overwrite, insert };

// How a key leaves the line.
enum class LineEnd {
  none,       // the line goes on
  enter,      // Enter: the line is complete
  break_key,  // Ctrl+C or Ctrl+Break: the run is to be broken off
};

struct KeyEffect {
  LineEnd end = LineEnd::none;
  bool beep = false;  // the key, or part of it, was refused
  // Positions whose echo is stale: [repaint_from, repaint_to). Positions below the line's length
  // show its characters, the others a blank. Empty when nothing changed.
  std::size_t repaint_from = 0;
  std::size_t repaint_to = 0;
};

class LineEditor {
 public:
  // Applies one key string (as poll_key returns it; the empty string changes nothing).
  KeyEffect press(std::string_view key);

  const std::string& line() const { return line_; }
  // From 0 to line().size().
  std::size_t position() const { return position_; }
  EditMode mode() const { return mode_; }

 private:
  // Types one character at the edit position; false when the line is full.
  bool type(char c, KeyEffect& effect);
  void stale(KeyEffect& effect, std::size_t from, std::size_t to) const;

  std::string line_;
  std::size_t position_ = 0;
  EditMode mode_ = EditMode::overwrite;
};

}  // namespace console
