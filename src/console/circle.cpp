// Circle outlines and region fills on the 640x480 screen: the figure of the snake's head.
#include <cmath>
#include <cstdint>
#include <vector>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/pixel_access.hpp"
#include "console/screen_write.hpp"

namespace console {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// A coordinate or radius rounded to the nearest integer, a value exactly halfway going to the
// even neighbour; one that does not fit a 16-bit signed integer (or is not a number) is fatal.
int to_short(float value) {
  const float rounded = std::nearbyint(value);  // the default rounding: half to even
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) fail(kOverflow);
  return static_cast<int>(rounded);
}

}  // namespace

void draw_circle(float x, float y, float radius, std::int16_t colour) {
  require_graphics();
  const int cx = to_short(x), cy = to_short(y), r = to_short(radius);
  if (r < 0) fail(kIllegalFunctionCall);
  const int paint = colour_or(colour, display().current_color);
  ScreenWrite write;
  // Midpoint steps over one eighth of the circle, mirrored into the other seven.
  int px = 0, py = r, d = 1 - r;
  for (;;) {
    set_pixel(cx + px, cy + py, paint);
    set_pixel(cx - px, cy + py, paint);
    set_pixel(cx + px, cy - py, paint);
    set_pixel(cx - px, cy - py, paint);
    set_pixel(cx + py, cy + px, paint);
    set_pixel(cx - py, cy + px, paint);
    set_pixel(cx + py, cy - px, paint);
    set_pixel(cx - py, cy - px, paint);
    if (px >= py) break;
    if (d < 0) {
      d += 2 * px + 3;
    } else {
      d += 2 * (px - py) + 5;
      --py;
    }
    ++px;
  }
}

void flood_fill(float x, float y, std::int16_t paint, std::int16_t border) {
  require_graphics();
  const int sx = to_short(x), sy = to_short(y);
  DisplayState& screen = display();
  const int paint_colour = colour_or(paint, screen.current_color);
  const int border_colour = colour_or(border, paint_colour);
  if (!on_screen(sx, sy)) return;
  auto& pixels = screen.pixels;
  if (pixel_at(sx, sy) == border_colour) return;
  ScreenWrite write;

  // When the paint is the border colour, a painted pixel is a border pixel and so is never
  // entered twice. Otherwise a pixel may already show the paint colour before it is reached, so
  // the pixels taken into the region are marked separately.
  std::vector<std::uint8_t> taken;
  if (paint_colour != border_colour) taken.assign(pixels.size(), 0);
  const auto inside = [&](int px, int py) {
    const std::size_t i = pixel_index(px, py);
    return pixels[i] != border_colour && (taken.empty() || !taken[i]);
  };
  const auto take = [&](int px, int py) {
    const std::size_t i = pixel_index(px, py);
    pixels[i] = static_cast<std::uint8_t>(paint_colour);
    if (!taken.empty()) taken[i] = 1;
  };

  // Span filling with an explicit stack of seeds, so that any region the screen can hold is
  // filled without deep recursion: each seed grows into the whole horizontal run through it,
  // and every run of inside pixels directly above or below that span gets one seed.
  struct Seed {
    int x, y;
  };
  std::vector<Seed> seeds{{sx, sy}};
  const auto seed_runs = [&](int left, int right, int row) {
    if (row < 0 || row >= kScreenHeight) return;
    bool in_run = false;
    for (int px = left; px <= right; ++px) {
      const bool in = inside(px, row);
      if (in && !in_run) seeds.push_back({px, row});
      in_run = in;
    }
  };
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    if (!inside(seed.x, seed.y)) continue;
    int left = seed.x, right = seed.x;
    while (left > 0 && inside(left - 1, seed.y)) --left;
    while (right < kScreenWidth - 1 && inside(right + 1, seed.y)) ++right;
    for (int px = left; px <= right; ++px) take(px, seed.y);
    seed_runs(left, right, seed.y - 1);
    seed_runs(left, right, seed.y + 1);
  }
}

}  // namespace console
