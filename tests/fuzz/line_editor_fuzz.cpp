// The line editor over arbitrary key sequences: the line never exceeds 255 characters, the edit
// position stays within it, no NUL is typed, and the part of the echo a key makes stale covers what
// changed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/line_editor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::LineEditor editor;
  std::size_t i = 0;
  while (i < size) {
    // A zero byte and the byte after it form an extended key; any other byte is a character.
    std::string key;
    if (data[i] == 0 && i + 1 < size) {
      key = std::string{'\0', static_cast<char>(data[i + 1])};
      i += 2;
    } else {
      key = std::string(1, static_cast<char>(data[i]));
      i += 1;
    }
    const std::string before = editor.line();
    const console::KeyEffect effect = editor.press(key);
    const std::string& after = editor.line();
    if (after.size() > console::kMaxLineLength) std::abort();
    if (editor.position() > after.size()) std::abort();
    if (after.find('\0') != std::string::npos) std::abort();  // NUL is never typed
    if (effect.repaint_from > effect.repaint_to) std::abort();
    if (effect.repaint_to > std::max(before.size(), after.size())) std::abort();
    // Every cell whose shown character changed lies in the stale part.
    const std::size_t cells = std::max(before.size(), after.size());
    for (std::size_t cell = 0; cell < cells; ++cell) {
      const char was = cell < before.size() ? before[cell] : ' ';
      const char is = cell < after.size() ? after[cell] : ' ';
      if (was != is && (cell < effect.repaint_from || cell >= effect.repaint_to)) std::abort();
    }
    if (effect.end != console::LineEnd::none && after != before) std::abort();
  }
  return 0;
}
