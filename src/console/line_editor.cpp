// The line editor of input_number: overwrite and insert typing and the editing keys.
#include "console/line_editor.hpp"

#include <algorithm>
#include <cstdint>

namespace console {
namespace {

// Characters of the ordinary keys with an editing meaning.
constexpr char kCtrlC = 0x03, kBackspace = 0x08, kTab = 0x09, kEnter = 0x0D, kEsc = 0x1B;
// Scan codes of the extended keys with an editing meaning; 0 is Ctrl+Break.
constexpr std::uint8_t kCtrlBreak = 0x00, kHome = 0x47, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                       kIns = 0x52, kDel = 0x53;

constexpr std::size_t kTabStop = 8;

}  // namespace

void LineEditor::stale(KeyEffect& effect, std::size_t from, std::size_t to) const {
  if (from >= to) return;
  if (effect.repaint_from >= effect.repaint_to) {
    effect.repaint_from = from;
    effect.repaint_to = to;
  } else {
    effect.repaint_from = std::min(effect.repaint_from, from);
    effect.repaint_to = std::max(effect.repaint_to, to);
  }
}

bool LineEditor::type(char c, KeyEffect& effect) {
  const bool replaces = mode_ == EditMode::overwrite && position_ < line_.size();
  if (!replaces && line_.size() >= kMaxLineLength) {
    effect.beep = true;
    return false;
  }
  if (replaces) {
    line_[position_] = c;
    stale(effect, position_, position_ + 1);
  } else {
    line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(position_), c);
    stale(effect, position_, line_.size());
  }
  ++position_;
  return true;
}

KeyEffect LineEditor::press(std::string_view key) {
  KeyEffect effect;
  if (key.empty() || key == std::string_view("\0", 1)) return effect;  // no key, no character
  const std::size_t old_length = line_.size();

  if (key.size() >= 2 && key[0] == '\0') {
    switch (static_cast<std::uint8_t>(key[1])) {
      case kCtrlBreak:
        effect.end = LineEnd::break_key;
        break;
      case kLeft:
        if (position_ > 0) --position_;
        break;
      case kRight:
        // At the end of the line the edit position moves on over a new blank.
        if (position_ < line_.size()) {
          ++position_;
        } else {
          type(' ', effect);
        }
        break;
      case kHome:
        position_ = 0;
        break;
      case kEnd:
        position_ = line_.size();
        break;
      case kIns:
        mode_ = mode_ == EditMode::overwrite ? EditMode::insert : EditMode::overwrite;
        break;
      case kDel:
        if (position_ < line_.size()) {
          line_.erase(position_, 1);
          stale(effect, position_, old_length);
        }
        break;
      default:
        effect.beep = true;  // Up, Down, PgUp, PgDn, function keys: no editing meaning
        break;
    }
    return effect;
  }

  switch (const char c = key[0]) {
    case kCtrlC:
      effect.end = LineEnd::break_key;
      break;
    case kEnter:
      effect.end = LineEnd::enter;
      break;
    case kBackspace:
      if (position_ > 0) {
        --position_;
        line_.erase(position_, 1);
        stale(effect, position_, old_length);
      }
      break;
    case kEsc:
      line_.clear();
      position_ = 0;
      stale(effect, 0, old_length);
      break;
    case kTab:
      // Blanks up to the next tab stop; a full line stops them with one beep.
      do {
        if (!type(' ', effect)) break;
      } while (position_ % kTabStop != 0);
      break;
    default:
      type(c, effect);
      break;
  }
  return effect;
}

}  // namespace console
