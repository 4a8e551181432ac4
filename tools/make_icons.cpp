// Build step: draws the program's icon with the console's own drawing operations (a yellow
// snake of head discs turning towards a light-green food mark, on black) and writes it as a
// PNG at each size of the hicolor icon theme.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "console/display.hpp"
#include "platform/platform.hpp"
#include "platform/png.hpp"

namespace {

// The icon is the picture in the top-left 2 x 2 cells of the screen: 16 x 16 pixels, scaled by
// whole factors so every pixel stays sharp.
constexpr int kIconCells = 2;
constexpr int kCellSize = 8;
constexpr int kBaseSize = kIconCells * kCellSize;
constexpr int kScales[] = {1, 2, 3, 4, 8, 16};  // 16, 32, 48, 64, 128 and 256 pixels

// A machine with nothing attached: the console only needs somewhere to draw.
class DrawingOnly : public platform::Platform {
 public:
  void attach_screen(const platform::Pixels&) override {}
  std::optional<platform::KeyPair> take_key() override { return std::nullopt; }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return 0; }
  std::int64_t time_of_day_us() override { return 0; }
  void bell() override {}
};

// The head disc exactly as the game draws it in the cell of column `col`, row `row`.
void draw_head_disc(std::int16_t col, std::int16_t row) {
  const auto x = static_cast<float>(8 * col - 4);
  const auto y = static_cast<float>(8 * row - 4);
  console::set_color(14);
  console::draw_circle(x, y, 2.0F, console::kOmitted);
  console::flood_fill(x, y, console::kOmitted, console::kOmitted);
}

void draw_icon() {
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  draw_head_disc(1, 1);
  draw_head_disc(2, 1);
  draw_head_disc(2, 2);
  console::set_color(10);
  console::locate(2, 1);
  console::print_text("\xF8", console::EndOfLine::yes);
}

}  // namespace

// make_icons DIR: writes DIR/NxN/kiemura.png for every size.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icons OUTPUT_DIR\n";
    return 2;
  }
  DrawingOnly machine;
  console::start(machine);
  try {
    draw_icon();
  } catch (const console::FatalError& error) {
    std::cerr << "make_icons: drawing failed: " << error.what() << "\n";
    return 1;
  }
  for (const int scale : kScales) {
    const int size = kBaseSize * scale;
    const std::filesystem::path directory =
        std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size));
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure) {
      std::cerr << "make_icons: cannot create " << directory.string() << ": " << failure.message()
                << "\n";
      return 2;
    }
    // Each icon pixel is the screen pixel it covers at this scale, so every pixel stays sharp.
    const auto& pixels = console::display().pixels;
    const std::string problem = platform::write_png(
        (directory / "kiemura.png").string(), size, size, [&pixels, scale](int x, int y) {
          return pixels[static_cast<std::size_t>(y / scale) * platform::kScreenWidth +
                        static_cast<std::size_t>(x / scale)];
        });
    if (!problem.empty()) {
      std::cerr << "make_icons: " << problem << "\n";
      return 2;
    }
  }
  return 0;
}
