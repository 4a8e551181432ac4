// The window's title bar and icon: the title built in one place from its parts (the held game,
// a message for a few seconds), and the program's icon at the sizes a desktop shows.
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <vector>

#include "platform/palette.hpp"
#include "platform/sdl/window.hpp"

namespace platform::sdl {
namespace {

// The sizes of the icon given to an X desktop (its task bar, window list and switcher pick the
// one they need): whole multiples of the icon, so every pixel stays sharp.
constexpr int kIconScales[] = {1, 2, 3, 4, 8};
// The one size SDL itself takes.
constexpr int kSdlIconScale = 4;

std::uint32_t argb_of(std::uint8_t colour) {
  const Rgb& rgb = kPalette[colour & 0x0F];
  return 0xFF000000u | std::uint32_t{rgb.r} << 16 | std::uint32_t{rgb.g} << 8 | rgb.b;
}

std::uint32_t icon_argb(const WindowIcon& icon, int scale, int x, int y) {
  return argb_of(icon.pixels[static_cast<std::size_t>(y / scale) * icon.side +
                             static_cast<std::size_t>(x / scale)]);
}

#if defined(SDL_VIDEO_DRIVER_X11) && KIEMURA_HAVE_X11
// _NET_WM_ICON with every size, which replaces SDL's one: for each size its width, its height
// and its pixels as ARGB, each in a long as Xlib's 32-bit properties are.
void set_x11_icons(SDL_Window* window, const WindowIcon& icon) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  std::vector<unsigned long> data;
  for (const int scale : kIconScales) {
    const int side = icon.side * scale;
    data.push_back(static_cast<unsigned long>(side));
    data.push_back(static_cast<unsigned long>(side));
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) data.push_back(icon_argb(icon, scale, x, y));
    }
  }
  Display* display = info.info.x11.display;
  const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  XChangeProperty(display, info.info.x11.window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  XFlush(display);
}

// The title of a window on X, set here rather than through SDL: SDL converts it through the C
// library's locale, which this program leaves at "C", and a character beyond Latin-1 (the dash
// of a title at game over) makes SDL 2.26 keep the old title in _NET_WM_NAME and lose the
// memory of its attempt. _NET_WM_NAME, which desktops show, gets the UTF-8 title; the old
// WM_NAME an ASCII form of it, the dash as "-" and any other such character as "?". Both go in
// one request, so nobody reads a title half changed. False when the window is not on X.
std::string x11_legacy_title(const std::string& text) {
  std::string legacy;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      legacy += text[i++];
      continue;
    }
    std::size_t length = 1;
    while (i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    legacy += text.compare(i, length, "\u2014") == 0 ? "-" : "?";
    i += length;
  }
  return legacy;
}

bool set_x11_title(SDL_Window* window, const std::string& text) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* display = info.info.x11.display;
  const std::string legacy = x11_legacy_title(text);
  XChangeProperty(display, info.info.x11.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(legacy.data()),
                  static_cast<int>(legacy.size()));
  XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  XFlush(display);
  return true;
}
#endif

}  // namespace

std::string title_text(const TitleParts& parts) {
  std::string text = parts.base;
  if (parts.held) text += " (paused)";
  if (!parts.message.empty()) text += ": " + parts.message;
  return text;
}

void Window::show_title_message(const std::string& message) {
  title_parts_.message = message;
  title_message_until_ = std::chrono::steady_clock::now() + title_message_time_;
  update_title();
}

void Window::hold_game(bool held) {
  if (held == title_parts_.held) return;
  title_parts_.held = held;
  machine_.set_held(held);
  update_title();
}

void Window::expire_title_message() {
  if (title_message_until_ && std::chrono::steady_clock::now() >= *title_message_until_) {
    title_message_until_.reset();
    title_parts_.message.clear();
    update_title();
  }
}

void Window::update_title() {
  const std::string text = title_text(title_parts_);
  if (text == shown_title_) return;
  shown_title_ = text;
#if defined(SDL_VIDEO_DRIVER_X11) && KIEMURA_HAVE_X11
  if (set_x11_title(window_, text)) return;
#endif
  SDL_SetWindowTitle(window_, text.c_str());
}

void Window::set_icon(const WindowIcon& icon) {
  if (icon.pixels == nullptr || icon.side <= 0) return;
  const int side = icon.side * kSdlIconScale;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
    for (int x = 0; x < side; ++x) row[x] = icon_argb(icon, kSdlIconScale, x, y);
  }
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
#if defined(SDL_VIDEO_DRIVER_X11) && KIEMURA_HAVE_X11
  set_x11_icons(window_, icon);
#endif
}

}  // namespace platform::sdl
