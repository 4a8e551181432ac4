// The program's icon: 16 x 16 pixels in the palette's colour numbers, drawn at build time by the
// console's own drawing code (tools/make_icons.cpp), the same pixels as the installed icons.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace app {

inline constexpr int kIconSide = 16;
inline constexpr std::size_t kIconPixelCount = std::size_t{kIconSide} * kIconSide;
extern const std::array<std::uint8_t, kIconPixelCount> kIconPixels;

}  // namespace app
