// The window's title bar and icon: the title built in one place from its parts (the held game,
// a message for a few seconds), and the program's icon at the sizes a desktop shows.
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <string_view>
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

// The title as UTF-8 in _NET_WM_NAME, which desktops show. SDL converts it through the C
// library's locale first, which this program leaves at "C": a character beyond Latin-1 (the
// dash of a title at game over) made it keep the old title there.
void set_x11_title(SDL_Window* window, const std::string& text) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  XFlush(display);
}

// The title as SDL is given it on X, for the old WM_NAME property alone: SDL's conversion of a
// character beyond Latin-1 through the "C" locale fails there, and SDL 2.26 then also loses
// the memory of its _NET_WM_NAME attempt. The dash becomes "-", any other such character "?".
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

bool on_x11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::string_view(driver) == "x11";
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
  if (on_x11()) {
    SDL_SetWindowTitle(window_, x11_legacy_title(text).c_str());
    set_x11_title(window_, text);
    return;
  }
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
