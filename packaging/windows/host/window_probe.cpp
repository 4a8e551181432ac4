// Test helper for the window of kiemura.exe under Wine: reads the window's pixels from the X
// server and waits for what the program shows, a text in the screen's font or a whole picture;
// and asks the window to close, as a window manager's close button does.
// usage: window_probe text WINDOW ROW COLUMN COLOUR TEXT SECONDS
//          waits until TEXT shows at ROW, COLUMN (1-based, as LOCATE) in palette COLOUR
//        window_probe picture WINDOW EXPECTED.png SCRATCH.png SECONDS
//          waits until the window, written as a PNG like a screenshot, is EXPECTED.png
//        window_probe close WINDOW
//          sends the window WM_DELETE_WINDOW
// Exit status 0 when it showed (or the request went), 1 when the time ran out first, 2 for a
// wrong use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/font.hpp"
#include "platform/palette.hpp"
#include "platform/platform.hpp"
#include "platform/png.hpp"
#include "support/x_close_request.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// How often the window is looked at again.
constexpr auto kLookAgain = std::chrono::milliseconds(20);

// The window's picture in palette colours; nothing while it is not 640x480 or shows a colour
// that is not the palette's.
std::optional<platform::Pixels> read_window(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) ||
      attributes.width != platform::kScreenWidth || attributes.height != platform::kScreenHeight ||
      attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display, window, 0, 0, platform::kScreenWidth, platform::kScreenHeight,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  platform::Pixels pixels{};
  bool in_palette = true;
  for (int y = 0; y < platform::kScreenHeight && in_palette; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      const unsigned long value = XGetPixel(image, x, y);
      const platform::Rgb rgb{static_cast<std::uint8_t>((value >> 16) & 0xFF),
                              static_cast<std::uint8_t>((value >> 8) & 0xFF),
                              static_cast<std::uint8_t>(value & 0xFF)};
      int colour = -1;
      for (int i = 0; i < 16; ++i) {
        const platform::Rgb& entry = platform::kPalette[static_cast<std::size_t>(i)];
        if (entry.r == rgb.r && entry.g == rgb.g && entry.b == rgb.b) colour = i;
      }
      if (colour < 0) {
        in_palette = false;
        break;
      }
      pixels[static_cast<std::size_t>(y) * platform::kScreenWidth + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(colour);
    }
  }
  XDestroyImage(image);
  if (!in_palette) return std::nullopt;
  return pixels;
}

// TEXT's glyphs at ROW, COLUMN: every pixel of a glyph in COLOUR, every other pixel not.
bool shows_text(const platform::Pixels& pixels, int row, int column, int colour,
                const std::string& text) {
  const platform::Font& font = platform::screen_font();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const platform::Glyph& glyph = font[static_cast<unsigned char>(text[i])];
    const int left = (column - 1 + static_cast<int>(i)) * 8;
    const int top = (row - 1) * 8;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool lit = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
        const std::size_t at = static_cast<std::size_t>(top + y) * platform::kScreenWidth +
                               static_cast<std::size_t>(left + x);
        if ((pixels[at] == colour) != lit) return false;
      }
    }
  }
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int usage() {
  std::cerr << "usage: window_probe text WINDOW ROW COLUMN COLOUR TEXT SECONDS\n"
               "       window_probe picture WINDOW EXPECTED.png SCRATCH.png SECONDS\n"
               "       window_probe close WINDOW\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (!((command == "text" && argc == 8) || (command == "picture" && argc == 6) ||
        (command == "close" && argc == 3))) {
    return usage();
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::cerr << "window_probe: cannot open the X display\n";
    return 2;
  }
  const Window window = std::strtoul(argv[2], nullptr, 10);
  if (command == "close") {
    testing_support::ask_window_to_close(display, window);
    return 0;
  }
  const auto limit = std::chrono::seconds(std::atoi(argv[argc - 1]));
  const auto end = Clock::now() + limit;
  const std::string expected = command == "picture" ? read_file(argv[3]) : std::string();
  if (command == "picture" && expected.empty()) {
    std::cerr << "window_probe: cannot read " << argv[3] << "\n";
    return 2;
  }
  std::optional<platform::Pixels> last;
  for (;;) {
    last = read_window(display, window);
    if (last && command == "text" &&
        shows_text(*last, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6])) {
      return 0;
    }
    if (last && command == "picture") {
      if (std::string problem = platform::write_png(argv[4], *last); !problem.empty()) {
        std::cerr << "window_probe: " << problem << "\n";
        return 2;
      }
      if (read_file(argv[4]) == expected) return 0;
    }
    if (Clock::now() >= end) break;
    std::this_thread::sleep_for(kLookAgain);
  }
  std::cerr << "window_probe: the window did not show it within " << limit.count() << " s"
            << (last ? "" : " (nor a 640x480 picture in the palette's colours)") << "\n";
  return 1;
}
