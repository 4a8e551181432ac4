// The screen scaled on the CPU to the picture's size in the window, a band of rows at a time:
// exact square blocks at a whole-number size, sharp bilinear at any other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.hpp"

namespace platform::sdl {

// A band of rows, first to last; empty while last < first.
struct RowBand {
  int first = 0, last = -1;
  bool empty() const { return last < first; }
  friend bool operator==(const RowBand&, const RowBand&) = default;
};

// The picture of the 640x480 screen at `width` x `height` output pixels. At a whole-number
// scale each screen pixel is a block of that many output pixels. At any other size it is the
// screen scaled up sharply (nearest neighbour) by `prescale`, the next whole number above the
// picture's scale, and that scaled down to the picture's size with linear filtering, so that
// every edge is at most one output pixel soft; computed with the filter of SDL's own linear
// stretch (pixel centres, 16.16 fixed point, 7-bit weights, one rounding at the end), so the
// picture is the one the renderer drew when it did both steps itself. The weights are worked
// out once for the size; each output pixel then blends at most two screen pixels each way.
class PictureScaler {
 public:
  PictureScaler() : PictureScaler(kScreenWidth, kScreenHeight, 0) {}
  // `prescale` 0: a whole-number size, drawn as blocks.
  PictureScaler(int width, int height, int prescale);

  int width() const { return static_cast<int>(columns_.size()); }
  int height() const { return static_cast<int>(rows_.size()); }
  // The output rows that show anything of the screen rows in `screen_rows`.
  RowBand output_rows(RowBand screen_rows) const;
  // Writes the output rows in `rows` of the picture of `screen` (colour numbers, looked up in
  // `colours`) to `out`: the band's first row there, each next one `pitch` bytes further.
  void scale_rows(const Pixels& screen, const std::array<std::uint32_t, 16>& colours, RowBand rows,
                  void* out, int pitch) const;

 private:
  // One output pixel's two screen pixels along an axis, and how much of the second it takes,
  // 0 to 128. Where both are the same pixel, or the weight takes only one, the pixel is pure.
  struct Tap {
    std::uint16_t first = 0, second = 0;
    std::uint8_t weight = 0;
    bool pure() const { return first == second || weight == 0; }
    int only() const { return weight == 0 ? first : second; }  // a pure tap's one pixel
  };
  static std::vector<Tap> taps(int screen_length, int output_length, int prescale);
  // An output row that takes one screen row only: that row scaled along, into `out`.
  void scale_along(const std::uint8_t* screen_row, const std::array<std::uint32_t, 16>& colours,
                   std::uint32_t* out) const;
  // An output row between two screen rows.
  void scale_between(const std::uint8_t* upper, const std::uint8_t* lower, int weight,
                     const std::array<std::uint32_t, 16>& colours, std::uint32_t* out) const;

  std::vector<Tap> columns_, rows_;
  // For each screen row, the output rows that show it.
  std::vector<RowBand> rows_of_screen_row_;
};

}  // namespace platform::sdl
