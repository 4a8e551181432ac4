// The part of the screen that changed between two pictures.
#include "platform/changed_rectangle.hpp"

#include <algorithm>
#include <cstring>

namespace platform {

std::optional<ScreenRectangle> changed_rectangle(const Pixels& now, const Pixels& before) {
  ScreenRectangle changed{kScreenWidth, kScreenHeight, 0, 0};
  for (int y = 0; y < kScreenHeight; ++y) {
    const auto offset = static_cast<std::size_t>(y) * kScreenWidth;
    const std::uint8_t* row_now = now.data() + offset;
    const std::uint8_t* row_before = before.data() + offset;
    if (std::memcmp(row_now, row_before, kScreenWidth) == 0) continue;
    // The row differs somewhere, so both scans stop inside it.
    int first = 0;
    while (row_now[first] == row_before[first]) ++first;
    int last = kScreenWidth;
    while (row_now[last - 1] == row_before[last - 1]) --last;
    changed.left = std::min(changed.left, first);
    changed.right = std::max(changed.right, last);
    changed.top = std::min(changed.top, y);
    changed.bottom = y + 1;
  }
  if (changed.top == kScreenHeight) return std::nullopt;
  return changed;
}

}  // namespace platform
