// The rectangle of changed pixels that the GIF's frames and the page's pictures send.
#include "platform/changed_rectangle.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;
using platform::Pixels;

struct Case {
  const char* what;
  std::vector<std::pair<int, int>> changed;  // the columns and rows of the changed pixels
  // Left and top are inclusive, right and bottom exclusive, so one changed pixel at (0, 0) gives
  // 0, 0, 1, 1.
  platform::ScreenRectangle expected;
};

TEST(ChangedRectangle, HoldsEveryChangedPixelAndNoMore) {
  const Case cases[] = {
      {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"the last pixel", {{kScreenWidth - 1, kScreenHeight - 1}}, {639, 479, 640, 480}},
      {"two corners of a row", {{0, 7}, {kScreenWidth - 1, 7}}, {0, 7, 640, 8}},
      {"a diagonal pair", {{300, 10}, {20, 200}}, {20, 10, 301, 201}},
      {"a column", {{5, 0}, {5, 1}, {5, kScreenHeight - 1}}, {5, 0, 6, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pixels before{};
    // The background is nonzero, so pixels holding 1 in both screens must not count as changed.
    before.fill(1);
    Pixels now = before;
    // Pixels are stored row by row: (300, 10) is element 10 * 640 + 300 = 6700.
    for (const auto& [x, y] : c.changed) now[static_cast<std::size_t>(y) * kScreenWidth + x] = 14;
    const auto area = platform::changed_rectangle(now, before);
    // This must be an ASSERT, because the reads below dereference the optional, which is undefined
    // when it is empty.
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->left, c.expected.left);
    EXPECT_EQ(area->top, c.expected.top);
    EXPECT_EQ(area->right, c.expected.right);
    EXPECT_EQ(area->bottom, c.expected.bottom);
  }
}

TEST(ChangedRectangle, NothingWhenTheScreensAreTheSame) {
  Pixels screen{};
  // A lit pixel present in both arguments must not produce a rectangle.
  screen[12345] = 9;
  EXPECT_FALSE(platform::changed_rectangle(screen, screen).has_value());
}

}  // namespace
