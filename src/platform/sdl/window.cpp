// The SDL window, its renderer and its events, all on the main thread.
#include "platform/sdl/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/palette.hpp"
#include "platform/sdl/display_connection.hpp"
#include "platform/sdl/keysym.hpp"

namespace platform::sdl {
namespace {

// The event type that wakes the main thread; 0 while no window is open.
std::atomic<Uint32> wake_event_type{0};

constexpr std::array<Uint32, 16> argb_palette() {
  std::array<Uint32, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0xFF000000u | Uint32{kPalette[i].r} << 16 | Uint32{kPalette[i].g} << 8 |
                 Uint32{kPalette[i].b};
  }
  return colours;
}
constexpr std::array<Uint32, 16> kArgbPalette = argb_palette();

// The byte length of the UTF-8 character that starts with `lead`.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

}  // namespace

Placement place_picture(int width, int height) {
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  Placement place;
  if (scale >= 1) {
    place.width = kScreenWidth * scale;
    place.height = kScreenHeight * scale;
  } else if (width * 3 <= height * 4) {
    place.width = width;
    place.height = width * 3 / 4;
  } else {
    place.height = height;
    place.width = height * 4 / 3;
  }
  place.x = (width - place.width) / 2;
  place.y = (height - place.height) / 2;
  return place;
}

int fitting_scale(int usable_width, int usable_height) {
  return std::max(1, std::min(usable_width / kScreenWidth, usable_height / kScreenHeight));
}

void push_wake_event() {
  const Uint32 type = wake_event_type.load();
  if (type == 0 || display_connection_lost()) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

std::unique_ptr<Window> Window::open(const WindowOptions& options, WindowPlatform& machine,
                                     std::string& problem) {
  // The program handles SIGINT and SIGTERM itself; a fullscreen window that loses the focus
  // stays where it is.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL's software renderer into the window's own surface (shared memory with the X server):
  // no OpenGL driver is loaded, which for one 640x480 picture saves most of the start-up time,
  // memory and threads (docs/window.md). SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
  // in the environment still choose otherwise.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The desktop finds the menu entry and its icon by the application id.
  SDL_SetHint(SDL_HINT_APP_NAME, "Kiemura");
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", "org.example.tuohitek.Kiemura", 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.example.tuohitek.Kiemura", 0);
#if defined(__unix__) && !defined(__APPLE__)
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("DISPLAY") == nullptr &&
      SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
    problem = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --script runs without one";
    return nullptr;
  }
  // Only X is there to try: its failure is the one to report.
  const bool x_only =
      SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr;
  if (x_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#else
  const bool x_only = false;
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem = x_only ? "cannot reach the X display '" + std::string(SDL_getenv("DISPLAY")) + "'"
                     : std::string(SDL_GetError());
    return nullptr;
  }
  // With no display SDL falls back on drivers that show nothing; those only when asked for.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (chosen == nullptr || driver != chosen)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    problem = "no display to show the window on";
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window(machine));

  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, kScreenWidth, kScreenHeight};
    scale = fitting_scale(usable.w, usable.h);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window->window_ = SDL_CreateWindow("Kiemura", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kScreenWidth * scale, kScreenHeight * scale, flags);
  if (window->window_ == nullptr) {
    problem = SDL_GetError();
    return nullptr;
  }
  watch_display_connection(window->window_);
  SDL_SetWindowMinimumSize(window->window_, kScreenWidth / 4, kScreenHeight / 4);
  // Presenting in step with the display's refresh is what keeps the picture from tearing.
  window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (window->renderer_ == nullptr) window->renderer_ = SDL_CreateRenderer(window->window_, -1, 0);
  if (window->renderer_ == nullptr || !window->create_texture()) {
    problem = SDL_GetError();
    return nullptr;
  }

  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window->window_);
  const int refresh_hz =
      SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) == 0 && mode.refresh_rate > 0
          ? mode.refresh_rate
          : 60;
  // A little under one refresh: with vsync the present waits for the display anyway, and
  // without it the window still shows no more pictures than the display can.
  window->min_present_interval_ = std::chrono::microseconds(800'000 / refresh_hz);

  if (Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1)) {
    wake_event_type.store(type);
  }
  SDL_StartTextInput();
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_ShowWindow(window->window_);

  // Once the window manager has framed the window: a scale that fitted the usable area can
  // still be too tall with the title bar added, and the frame, not the picture, is centred.
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_Rect usable{};
  if (!options.fullscreen &&
      SDL_GetWindowBordersSize(window->window_, &top, &left, &bottom, &right) == 0 &&
      SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) == 0) {
    if (options.scale <= 0 && scale > 1 && kScreenHeight * scale + top + bottom > usable.h) {
      --scale;
      SDL_SetWindowSize(window->window_, kScreenWidth * scale, kScreenHeight * scale);
    }
    const int frame_width = kScreenWidth * scale + left + right;
    const int frame_height = kScreenHeight * scale + top + bottom;
    SDL_SetWindowPosition(window->window_,
                          usable.x + std::max(0, (usable.w - frame_width) / 2) + left,
                          usable.y + std::max(0, (usable.h - frame_height) / 2) + top);
  }
  window->show_if_changed();
  return window;
}

Window::~Window() {
  wake_event_type.store(0);
  // Over a broken connection nothing can be closed: Xlib would end the process at the first try
  // through a connection of SDL's own. The window goes with the process.
  if (display_connection_lost()) return;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    // Give the desktop its own display back before the window goes.
    if (fullscreen()) SDL_SetWindowFullscreen(window_, 0);
    SDL_DestroyWindow(window_);
  }
  SDL_ShowCursor(SDL_ENABLE);
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::create_texture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  // The same words either way; in the window's own format (as X's 24-bit visual has it) the
  // software renderer copies the picture without converting each pixel.
  const Uint32 format = SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (texture_ == nullptr) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // The picture is opaque: blending it (the default for a texture with alpha) only costs time,
  // most of all in the software renderer.
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  // The texture holds the last copied frame again only after the next upload.
  seen_generation_ = ~std::uint64_t{0};
  maybe_changed_ = true;
  return true;
}

bool Window::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
         SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::toggle_fullscreen() {
  const bool to_fullscreen = !fullscreen();
  SDL_SetWindowFullscreen(window_, to_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(to_fullscreen ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
}

void Window::step(int timeout_ms) {
  using std::chrono::steady_clock;
  // A picture that waits for its turn bounds the wait.
  if (maybe_changed_ || redraw_) {
    const auto until =
        std::chrono::ceil<std::chrono::milliseconds>(next_present_ - steady_clock::now());
    timeout_ms = std::clamp(static_cast<int>(until.count()), 0, timeout_ms);
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout_ms) != 0) {
    handle(event);
    while (SDL_PollEvent(&event) != 0) handle(event);
  }
  if (display_connection_lost()) return;
  if (machine_.take_restore_request()) {
    // The game is over: leave fullscreen at once, the window closes with the program.
    if (fullscreen()) SDL_SetWindowFullscreen(window_, 0);
    SDL_HideWindow(window_);
  }
  if (steady_clock::now() >= next_present_) show_if_changed();
}

void Window::handle(const SDL_Event& event) {
  const Uint32 wake_type = wake_event_type.load();
  if (wake_type != 0 && event.type == wake_type) {
    maybe_changed_ = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      handle_key_down(event);
      break;
    case SDL_TEXTINPUT:
      // Text that no key-down claimed: an input method's, for example.
      machine_.add_pairs(text_pairs(event.text.text));
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      create_texture();
      break;
    default:
      break;
  }
}

void Window::handle_key_down(const SDL_Event& event) {
  const SDL_Keysym& keysym = event.key.keysym;
  const std::string text = take_text_of_key();
  if (is_fullscreen_toggle(keysym.scancode, modifiers_of(keysym.mod))) {
    if (event.key.repeat == 0) toggle_fullscreen();
    return;
  }
  std::vector<KeyPair> pairs;
  if (const auto pair = translate_key(key_down_of(keysym, text))) {
    pairs.push_back(*pair);
  }
  if (!text.empty()) {
    // A key that typed several characters: the first one was the key's own.
    const auto rest = text_pairs(std::string_view(text).substr(
        std::min(text.size(), utf8_length(static_cast<unsigned char>(text[0])))));
    pairs.insert(pairs.end(), rest.begin(), rest.end());
  }
  machine_.key_down(pairs);
}

// SDL reports a key-down and the text that the layout typed for it as two events, one right
// after the other; other keyboard events never come between them. Events of other kinds (a
// wake-up from the game thread, a window event) can, and are stepped over.
std::string Window::take_text_of_key() {
  std::array<SDL_Event, 16> queued;
  const int count = SDL_PeepEvents(queued.data(), static_cast<int>(queued.size()), SDL_PEEKEVENT,
                                   SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (int i = 0; i < count; ++i) {
    switch (queued[static_cast<std::size_t>(i)].type) {
      case SDL_TEXTINPUT: {
        SDL_Event text;
        if (SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
          return text.text.text;
        }
        return {};
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTEDITING:
        return {};
      default:
        break;
    }
  }
  return {};
}

void Window::show_if_changed() {
  if (maybe_changed_) {
    maybe_changed_ = false;
    if (machine_.copy_screen(frame_, seen_generation_)) {
      void* texels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) == 0) {
        for (int y = 0; y < kScreenHeight; ++y) {
          auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(texels) +
                                                static_cast<std::ptrdiff_t>(y) * pitch);
          const std::uint8_t* colours =
              frame_.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
          for (int x = 0; x < kScreenWidth; ++x) row[x] = kArgbPalette[colours[x] & 0x0F];
        }
        SDL_UnlockTexture(texture_);
      }
      shown_generation_ = seen_generation_;
      redraw_ = true;
    }
  }
  if (!redraw_) return;
  redraw_ = false;
  const auto start = std::chrono::steady_clock::now();
  draw();
  SDL_RenderPresent(renderer_);
  ++presents_;
  next_present_ = start + min_present_interval_;
}

void Window::draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place = place_picture(width, height);
  const SDL_Rect target{place.x, place.y, place.width, place.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
}

std::vector<std::uint32_t> Window::read_back(int& width, int& height) {
  show_if_changed();
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  draw();
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                           width * 4) != 0) {
    pixels.clear();
  }
  SDL_RenderPresent(renderer_);
  for (auto& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

}  // namespace platform::sdl
