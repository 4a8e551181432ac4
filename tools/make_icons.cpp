// Build step: draws the program's icon with the console's own drawing operations (a yellow
// snake of head discs turning towards a light-green food mark, on black) and writes it as a
// PNG at each size of the hicolor icon theme, and at the sizes a web app's manifest asks for,
// among them "maskable" ones whose picture keeps inside the middle circle that a launcher's
// mask leaves; as an SVG of the same pixels for any size; and as C++ source of the pixels,
// which the window gives the desktop as its icon.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "console/display.hpp"
#include "platform/palette.hpp"
#include "platform/platform.hpp"
#include "platform/png.hpp"

namespace {

// The icon is the picture in the top-left 2 x 2 cells of the screen: 16 x 16 pixels, scaled by
// whole factors so every pixel stays sharp.
constexpr int kIconCells = 2;
constexpr int kCellSize = 8;
constexpr int kBaseSize = kIconCells * kCellSize;
constexpr int kScales[] = {1, 2, 3, 4, 8, 16};  // 16, 32, 48, 64, 128 and 256 pixels

// The web app's icons, in DIR/web/: the picture filling the icon, or (maskable) at half the
// icon's size in its middle on black, so its corners stay inside the circle of 80 % of the
// icon's size that every mask keeps.
struct WebIcon {
  const char* name;
  int size;
  int scale;
};
constexpr WebIcon kWebIcons[] = {
    {"192.png", 192, 12},
    {"512.png", 512, 32},
    {"maskable-192.png", 192, 6},
    {"maskable-512.png", 512, 16},
};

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

// Writes the icon `size` pixels square with the picture scaled by `scale`, centred on black.
// Each icon pixel is the screen pixel it covers, so every pixel stays sharp.
std::string write_icon(const std::filesystem::path& file, int size, int scale) {
  std::error_code failure;
  std::filesystem::create_directories(file.parent_path(), failure);
  if (failure) return "cannot create " + file.parent_path().string() + ": " + failure.message();
  const int margin = (size - kBaseSize * scale) / 2;
  const auto& pixels = console::display().pixels;
  return platform::write_png(file.string(), size, size, [&pixels, scale, margin](int x, int y) {
    const int col = x - margin;
    const int row = y - margin;
    if (col < 0 || row < 0 || col >= kBaseSize * scale || row >= kBaseSize * scale) {
      return std::uint8_t{0};
    }
    return pixels[static_cast<std::size_t>(row / scale) * platform::kScreenWidth +
                  static_cast<std::size_t>(col / scale)];
  });
}

// The colour number of the icon's pixel (x, y).
std::uint8_t icon_pixel(int x, int y) {
  return console::display()
      .pixels[static_cast<std::size_t>(y) * platform::kScreenWidth + static_cast<std::size_t>(x)];
}

std::string hex_colour(std::uint8_t colour) {
  const platform::Rgb& rgb = platform::kPalette[colour & 0x0F];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
  return text;
}

// The icon's pixels as squares of a 16 x 16 grid: black behind, then one rectangle for each
// run of a colour in a row. Drawn without smoothing, so any size shows the same sharp pixels.
std::string icon_svg() {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kBaseSize * 16 << "\" height=\""
      << kBaseSize * 16 << "\" viewBox=\"0 0 " << kBaseSize << ' ' << kBaseSize
      << "\" shape-rendering=\"crispEdges\">\n"
      << "  <rect width=\"" << kBaseSize << "\" height=\"" << kBaseSize << "\" fill=\""
      << hex_colour(0) << "\"/>\n";
  for (int y = 0; y < kBaseSize; ++y) {
    for (int x = 0; x < kBaseSize;) {
      const std::uint8_t colour = icon_pixel(x, y);
      int end = x + 1;
      while (end < kBaseSize && icon_pixel(end, y) == colour) ++end;
      if (colour != 0) {
        svg << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << hex_colour(colour) << "\"/>\n";
      }
      x = end;
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

// C++ source of the pixels, for app/icon.hpp.
std::string icon_source() {
  std::ostringstream source;
  source << "// Generated by make_icons: the icon's colour numbers, row by row.\n"
         << "#include \"app/icon.hpp\"\n\n"
         << "namespace app {\n\n"
         << "const std::array<std::uint8_t, kIconPixelCount> kIconPixels{{\n";
  for (int y = 0; y < kBaseSize; ++y) {
    source << "   ";
    for (int x = 0; x < kBaseSize; ++x) source << ' ' << int{icon_pixel(x, y)} << ',';
    source << '\n';
  }
  source << "}};\n\n}  // namespace app\n";
  return source.str();
}

// Writes `text` to `path`; false, with the reason on standard error, when it cannot.
bool write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "make_icons: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

// make_icons DIR SOURCE: writes DIR/NxN/kiemura.png for every size, the web app's icons in
// DIR/web/, DIR/scalable/kiemura.svg, and the C++ source of the pixels to SOURCE.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_icons OUTPUT_DIR SOURCE_FILE\n";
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
  const std::filesystem::path out(argv[1]);
  for (const int scale : kScales) {
    const int size = kBaseSize * scale;
    std::string directory = std::to_string(size);
    directory += 'x';
    directory += std::to_string(size);
    const std::string problem = write_icon(out / directory / "kiemura.png", size, scale);
    if (!problem.empty()) {
      std::cerr << "make_icons: " << problem << "\n";
      return 2;
    }
  }
  for (const WebIcon& icon : kWebIcons) {
    const std::string problem = write_icon(out / "web" / icon.name, icon.size, icon.scale);
    if (!problem.empty()) {
      std::cerr << "make_icons: " << problem << "\n";
      return 2;
    }
  }
  const std::filesystem::path scalable = out / "scalable";
  std::error_code failure;
  std::filesystem::create_directories(scalable, failure);
  if (failure || !write_text(scalable / "kiemura.svg", icon_svg()) ||
      !write_text(argv[2], icon_source())) {
    if (failure) std::cerr << "make_icons: cannot create " << scalable.string() << "\n";
    return 2;
  }
  return 0;
}
