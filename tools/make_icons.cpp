// Build step: draws the program's icon with the console's own drawing operations (a yellow
// snake of head discs turning towards a light-green food mark, on black) and writes it as a
// PNG at each size of the hicolor icon theme.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/display.hpp"
#include "platform/palette.hpp"
#include "platform/platform.hpp"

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

bool encode(std::FILE* file, const platform::Pixels& pixels, int scale) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const int size = kBaseSize * scale;
  std::vector<png_byte> row(static_cast<std::size_t>(size) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::size_t source = static_cast<std::size_t>(y / scale) * platform::kScreenWidth +
                                 static_cast<std::size_t>(x / scale);
      const platform::Rgb colour = platform::kPalette[pixels[source] & 0x0F];
      row[static_cast<std::size_t>(x) * 3] = colour.r;
      row[static_cast<std::size_t>(x) * 3 + 1] = colour.g;
      row[static_cast<std::size_t>(x) * 3 + 2] = colour.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes through a temporary file beside `path`, so a failed build leaves no broken icon.
std::string write_icon(const std::string& path, const platform::Pixels& pixels, int scale) {
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return "cannot write " + temporary + ": " + std::strerror(errno);
  const bool encoded = encode(file, pixels, scale);
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    std::remove(temporary.c_str());
    return "cannot write " + path;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return "cannot write " + path + ": " + reason;
  }
  return {};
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
    const std::string problem =
        write_icon((directory / "kiemura.png").string(), console::display().pixels, scale);
    if (!problem.empty()) {
      std::cerr << "make_icons: " << problem << "\n";
      return 2;
    }
  }
  return 0;
}
