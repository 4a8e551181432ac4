// The part of the screen that changed between two pictures, for outputs that send only that.
#pragma once

#include <optional>

#include "platform/platform.hpp"

namespace platform {

// A rectangle of the screen: columns left to right and rows top to bottom, the right and bottom
// edges not included.
struct ScreenRectangle {
  int left = 0;
  int top = 0;
  int right = kScreenWidth;
  int bottom = kScreenHeight;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The smallest rectangle that holds every pixel in which `now` differs from `before`; nothing
// when the two are the same.
std::optional<ScreenRectangle> changed_rectangle(const Pixels& now, const Pixels& before);

}  // namespace platform
