// The screen scaled on the CPU to the picture's size in the window: the weights of each output
// row and column worked out once for the size, and the rows of a band blended from them.
#include "platform/sdl/picture_scaler.hpp"

#include <algorithm>
#include <cstring>

namespace platform::sdl {
namespace {

constexpr int kWeightOne = 128;  // 7-bit weights, as SDL's linear stretch has them

// One colour's red, green and blue, each times a weight sum.
struct Channels {
  std::uint32_t red = 0, green = 0, blue = 0;
};

Channels channels_of(std::uint32_t colour) {
  return {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF};
}

}  // namespace

PictureScaler::PictureScaler(int width, int height, int prescale)
    : columns_(taps(kScreenWidth, width, prescale)),
      rows_(taps(kScreenHeight, height, prescale)),
      rows_of_screen_row_(kScreenHeight) {
  for (int y = 0; y < height; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    for (const int screen_row : {int{tap.first}, int{tap.second}}) {
      if (tap.pure() && screen_row != tap.only()) continue;
      RowBand& band = rows_of_screen_row_[static_cast<std::size_t>(screen_row)];
      if (band.empty()) band.first = y;
      band.last = y;
    }
  }
}

std::vector<PictureScaler::Tap> PictureScaler::taps(int screen_length, int output_length,
                                                    int prescale) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, output_length)));
  if (prescale <= 0) {
    // Blocks: each output pixel is the screen pixel it lies on.
    for (int o = 0; o < output_length; ++o) {
      const auto pixel = static_cast<std::uint16_t>(o * screen_length / output_length);
      taps[static_cast<std::size_t>(o)] = {pixel, pixel, 0};
    }
    return taps;
  }
  // The prescaled line, `length` pixels, sampled at each output pixel's centre in 16.16 fixed
  // point, with the rounding of SDL's linear stretch: the first centre half a step in, rounded,
  // then a pixel's origin instead of its centre.
  const int length = screen_length * prescale;
  const std::int64_t step = (std::int64_t{length} << 16) / output_length;
  std::int64_t at = ((step * 0x8000 + 0x8000) >> 16) - 0x8000;
  const auto screen_pixel = [prescale](std::int64_t prescaled) {
    return static_cast<std::uint16_t>(prescaled / prescale);
  };
  for (int o = 0; o < output_length; ++o, at += step) {
    Tap& tap = taps[static_cast<std::size_t>(o)];
    if (at < 0) {
      tap = {0, 0, 0};  // before the first centre: the first pixel
    } else if ((at >> 16) > length - 2) {
      tap = {screen_pixel(length - 1), screen_pixel(length - 1), 0};  // past the last one
    } else {
      tap = {screen_pixel(at >> 16), screen_pixel((at >> 16) + 1),
             static_cast<std::uint8_t>(at >> 9 & (kWeightOne - 1))};
    }
  }
  return taps;
}

RowBand PictureScaler::output_rows(RowBand screen_rows) const {
  RowBand out;
  for (int y = std::max(0, screen_rows.first); y <= std::min(screen_rows.last, kScreenHeight - 1);
       ++y) {
    const RowBand& band = rows_of_screen_row_[static_cast<std::size_t>(y)];
    if (band.empty()) continue;
    if (out.empty()) out.first = band.first;
    out.last = band.last;
  }
  return out;
}

void PictureScaler::scale_rows(const Pixels& screen, const std::array<std::uint32_t, 16>& colours,
                               RowBand rows, void* out, int pitch) const {
  auto* row_out = static_cast<std::uint8_t*>(out);
  const std::size_t row_bytes = columns_.size() * sizeof(std::uint32_t);
  int last_pure_row = -1;  // the screen row that the previous output row showed alone
  for (int y = rows.first; y <= rows.last; ++y, row_out += pitch) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    auto* pixels = reinterpret_cast<std::uint32_t*>(row_out);
    const auto screen_row = [&screen](int row) {
      return screen.data() + static_cast<std::ptrdiff_t>(row) * kScreenWidth;
    };
    if (!tap.pure()) {
      scale_between(screen_row(tap.first), screen_row(tap.second), tap.weight, colours, pixels);
      last_pure_row = -1;
    } else if (tap.only() == last_pure_row) {
      // Most output rows repeat the one above: a copy.
      std::memcpy(row_out, row_out - pitch, row_bytes);
    } else {
      scale_along(screen_row(tap.only()), colours, pixels);
      last_pure_row = tap.only();
    }
  }
}

void PictureScaler::scale_along(const std::uint8_t* screen_row,
                                const std::array<std::uint32_t, 16>& colours,
                                std::uint32_t* out) const {
  for (const Tap& tap : columns_) {
    if (tap.pure()) {
      *out++ = colours[screen_row[tap.only()] & 0x0F];
      continue;
    }
    // Red and blue in one multiplication, green in another: each weighted sum stays below
    // 2^15, so the channels do not reach into each other, and each is rounded down alone.
    const std::uint32_t a = colours[screen_row[tap.first] & 0x0F];
    const std::uint32_t b = colours[screen_row[tap.second] & 0x0F];
    const std::uint32_t w = tap.weight, v = kWeightOne - tap.weight;
    *out++ = 0xFF000000u | ((v * (a & 0xFF00FF) + w * (b & 0xFF00FF)) >> 7 & 0xFF00FF) |
             ((v * (a & 0xFF00) + w * (b & 0xFF00)) >> 7 & 0xFF00);
  }
}

void PictureScaler::scale_between(const std::uint8_t* upper, const std::uint8_t* lower, int weight,
                                  const std::array<std::uint32_t, 16>& colours,
                                  std::uint32_t* out) const {
  // Down first, for each screen column, kept unrounded: then across, rounded once.
  std::array<Channels, kScreenWidth> down;
  const auto w = static_cast<std::uint32_t>(weight), v = kWeightOne - w;
  for (int x = 0; x < kScreenWidth; ++x) {
    const Channels a = channels_of(colours[upper[x] & 0x0F]);
    const Channels b = channels_of(colours[lower[x] & 0x0F]);
    down[static_cast<std::size_t>(x)] = {v * a.red + w * b.red, v * a.green + w * b.green,
                                         v * a.blue + w * b.blue};
  }
  for (const Tap& tap : columns_) {
    const Channels& a = down[tap.first];
    const Channels& b = down[tap.second];
    const std::uint32_t across = tap.weight, rest = kWeightOne - tap.weight;
    *out++ = 0xFF000000u | (rest * a.red + across * b.red) >> 14 << 16 |
             (rest * a.green + across * b.green) >> 14 << 8 |
             (rest * a.blue + across * b.blue) >> 14;
  }
}

}  // namespace platform::sdl
