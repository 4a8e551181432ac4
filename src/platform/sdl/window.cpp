// The SDL window, its renderer and its events, all on the main thread.
#include "platform/sdl/window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <ostream>

#include "platform/palette.hpp"
#include "platform/screenshot_file.hpp"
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

// True unless the window is on an X display that no window manager serves, where asking for
// fullscreen changes nothing: a window manager announces itself on the root window.
bool has_window_manager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && KIEMURA_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type == XA_WINDOW && count == 1;
#else
  (void)window;
  return true;
#endif
}

}  // namespace

Placement place_picture(int width, int height, Scaling scaling) {
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  Placement place;
  if (scaling == Scaling::integer && scale >= 1) {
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

int prescale_for(const Placement& place) {
  if (place.width % kScreenWidth == 0 &&
      place.width / kScreenWidth * kScreenHeight == place.height) {
    return 0;
  }
  return std::max(1, std::max((place.width + kScreenWidth - 1) / kScreenWidth,
                              (place.height + kScreenHeight - 1) / kScreenHeight));
}

int fitting_scale(int usable_width, int usable_height) {
  return std::max(1, std::min(usable_width / kScreenWidth, usable_height / kScreenHeight));
}

int opening_scale(int asked, int usable_width, int usable_height) {
  const int fits = fitting_scale(usable_width, usable_height);
  return asked <= 0 ? fits : std::min(asked, fits);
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
  // The window surface is in plain memory, not in an OpenGL texture, also because through the
  // texture a window resized before its first picture (fullscreen without a window manager)
  // shows the picture shifted by the change in height.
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
  window->scaling_ = options.integer ? Scaling::integer : Scaling::fill;
  window->notes_ = options.notes;

  // The drivers that show nothing have no desktop to fit.
  const bool real_desktop = driver != "offscreen" && driver != "dummy";
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  const bool usable_known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && real_desktop;
  int scale = options.scale;
  bool scale_fell_back = false;
  if (usable_known) {
    scale = opening_scale(options.scale, usable.w, usable.h);
    scale_fell_back = options.scale > 0 && scale != options.scale;
  }
  if (scale <= 0) scale = 1;
  int width = kScreenWidth * scale, height = kScreenHeight * scale;
  if (options.scale <= 0 && options.width > 0 && options.height > 0) {
    // A remembered size, made to fit a desktop that may have shrunk since.
    width =
        std::max(kScreenWidth, usable_known ? std::min(options.width, usable.w) : options.width);
    height =
        std::max(kScreenHeight, usable_known ? std::min(options.height, usable.h) : options.height);
  }
  if (scale_fell_back) {
    window->note("kiemura: --scale " + std::to_string(options.scale) + " needs " +
                 std::to_string(kScreenWidth * options.scale) + "x" +
                 std::to_string(kScreenHeight * options.scale) + ", more than the desktop's " +
                 std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                 "; opening at --scale " + std::to_string(scale));
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window->window_ =
      SDL_CreateWindow("Kiemura", usable.x + std::max(0, (usable.w - width) / 2),
                       usable.y + std::max(0, (usable.h - height) / 2), width, height, flags);
  if (window->window_ == nullptr) {
    problem = SDL_GetError();
    return nullptr;
  }
  watch_display_connection(window->window_);
  window->window_manager_ = has_window_manager(window->window_);
  // Presenting in step with the display's refresh is what keeps the picture from tearing.
  window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (window->renderer_ == nullptr) window->renderer_ = SDL_CreateRenderer(window->window_, -1, 0);
  if (window->renderer_ == nullptr || !window->create_texture()) {
    problem = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo renderer_info{};
  window->software_renderer_ = SDL_GetRendererInfo(window->renderer_, &renderer_info) == 0 &&
                               (renderer_info.flags & SDL_RENDERER_SOFTWARE) != 0;
  {
    // At least 640x480 real pixels, also where a window coordinate is several pixels (HiDPI).
    int pixels_wide = 0, pixels_high = 0;
    SDL_GetRendererOutputSize(window->renderer_, &pixels_wide, &pixels_high);
    const int ratio = std::max(1, pixels_wide / std::max(1, width));
    SDL_SetWindowMinimumSize(window->window_, (kScreenWidth + ratio - 1) / ratio,
                             (kScreenHeight + ratio - 1) / ratio);
  }
  SDL_GetWindowPosition(window->window_, &window->windowed_x_, &window->windowed_y_);
  window->windowed_width_ = width;
  window->windowed_height_ = height;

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
  if (options.fullscreen) window->set_fullscreen(true);
  SDL_ShowWindow(window->window_);

  // Once the window manager has framed the window: a scale that fitted the usable area can
  // still be too tall with the title bar added, and the frame, not the picture, is centred.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!options.fullscreen && usable_known &&
      SDL_GetWindowBordersSize(window->window_, &top, &left, &bottom, &right) == 0 &&
      SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) == 0) {
    if ((options.scale <= 0 || scale_fell_back) && width == kScreenWidth * scale && scale > 1 &&
        height + top + bottom > usable.h) {
      --scale;
      width = kScreenWidth * scale;
      height = kScreenHeight * scale;
      SDL_SetWindowSize(window->window_, width, height);
    }
    const int frame_width = width + left + right;
    const int frame_height = height + top + bottom;
    SDL_SetWindowPosition(window->window_,
                          usable.x + std::max(0, (usable.w - frame_width) / 2) + left,
                          usable.y + std::max(0, (usable.h - frame_height) / 2) + top);
    SDL_GetWindowPosition(window->window_, &window->windowed_x_, &window->windowed_y_);
    window->windowed_width_ = width;
    window->windowed_height_ = height;
  }
  window->show_if_changed();
  return window;
}

Window::~Window() {
  wake_event_type.store(0);
  // Over a broken connection nothing can be closed: Xlib would end the process at the first try
  // through a connection of SDL's own. The window goes with the process.
  if (display_connection_lost()) return;
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    // Give the desktop its own display back before the window goes.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
      SDL_SetWindowFullscreen(window_, 0);
    }
    SDL_DestroyWindow(window_);
  }
  SDL_ShowCursor(SDL_ENABLE);
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::create_texture() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  prescale_ = 0;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  // The same words either way; in the window's own format (as X's 24-bit visual has it) the
  // software renderer copies the picture without converting each pixel.
  const Uint32 format = SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING,
                               kScreenWidth * texture_scale_, kScreenHeight * texture_scale_);
  if (texture_ == nullptr) return false;
  texture_is_new_ = true;
  whole_picture_ = true;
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
  return own_fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::toggle_fullscreen() { set_fullscreen(!fullscreen()); }

void Window::set_fullscreen(bool on) {
  if (on == fullscreen()) return;
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    if (window_manager_) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // Nobody acts on a fullscreen request: the window covers its display by itself.
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) {
        return;
      }
      own_fullscreen_ = true;
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      SDL_RaiseWindow(window_);
    }
  } else {
    if (own_fullscreen_) {
      own_fullscreen_ = false;
      SDL_SetWindowBordered(window_, SDL_TRUE);
    } else {
      SDL_SetWindowFullscreen(window_, 0);
    }
    // Not every window manager gives the window its place back.
    SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
  }
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
  whole_picture_ = true;
}

WindowState Window::state() const {
  if (end_state_) return *end_state_;
  WindowState now;
  now.fullscreen = fullscreen();
  if (now.fullscreen) {
    now.width = windowed_width_;
    now.height = windowed_height_;
  } else {
    SDL_GetWindowSize(window_, &now.width, &now.height);
  }
  return now;
}

void Window::note(const std::string& line) {
  if (notes_ != nullptr) *notes_ << line << '\n' << std::flush;
}

void Window::take_screenshot() {
  take_frame();
  const SavedScreenshot saved = save_screenshot(frame_, pictures_directory(), std::time(nullptr));
  if (saved.path.empty()) {
    note("kiemura: no screenshot: " + saved.problem);
    return;
  }
  note("kiemura: screenshot saved as " + saved.path);
  const std::size_t slash = saved.path.rfind('/');
  const std::string title = "Kiemura: saved " + saved.path.substr(slash + 1);
  SDL_SetWindowTitle(window_, title.c_str());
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
    end_state_ = state();
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
      SDL_SetWindowFullscreen(window_, 0);
    }
    SDL_HideWindow(window_);
  }
  if (steady_clock::now() >= next_present_) show_if_changed();
  // A title says what the window shows: it waits for a picture that was asked for before it.
  if (!maybe_changed_ && !redraw_) {
    if (const auto title = machine_.take_title()) SDL_SetWindowTitle(window_, title->c_str());
  }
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
      whole_picture_ = true;
      break;
    case SDL_KEYDOWN:
      handle_key_down(event);
      break;
    case SDL_TEXTINPUT:
      // Text that no key-down claimed: an input method's, for example.
      machine_.add_pairs(text_pairs(event.text.text));
      break;
    case SDL_RENDER_TARGETS_RESET:
      prescaled_stale_ = true;
      redraw_ = true;
      whole_picture_ = true;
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
  if (is_screenshot_key(keysym.scancode, modifiers_of(keysym.mod))) {
    if (event.key.repeat == 0) take_screenshot();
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
  take_frame();
  if (!redraw_) return;
  redraw_ = false;
  const auto start = std::chrono::steady_clock::now();
  draw();
  SDL_RenderPresent(renderer_);
  ++presents_;
  next_present_ = start + min_present_interval_;
}

void Window::take_frame() {
  if (maybe_changed_) {
    maybe_changed_ = false;
    if (machine_.copy_screen(frame_, seen_generation_)) {
      upload_frame();
      shown_generation_ = seen_generation_;
      prescaled_stale_ = true;
      redraw_ = true;
    }
  }
}

void Window::upload_frame() {
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) != 0) return;
  const int scale = texture_scale_;
  const auto row_bytes = static_cast<std::size_t>(kScreenWidth) * scale * sizeof(Uint32);
  for (int y = 0; y < kScreenHeight; ++y) {
    // A frame of play changes a few rows; the others are in the texture already.
    const auto offset = static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    if (!texture_is_new_ &&
        std::memcmp(frame_.data() + offset, uploaded_.data() + offset, kScreenWidth) == 0) {
      continue;
    }
    std::memcpy(uploaded_.data() + offset, frame_.data() + offset, kScreenWidth);
    if (changed_last_row_ < changed_first_row_) changed_first_row_ = y;
    changed_last_row_ = y;
    auto* first = static_cast<Uint8*>(texels) + static_cast<std::ptrdiff_t>(y) * scale * pitch;
    auto* row = reinterpret_cast<Uint32*>(first);
    const std::uint8_t* colours = frame_.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      const Uint32 colour = kArgbPalette[colours[x] & 0x0F];
      for (int i = 0; i < scale; ++i) row[static_cast<std::ptrdiff_t>(x) * scale + i] = colour;
    }
    for (int copy = 1; copy < scale; ++copy) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(copy) * pitch, first, row_bytes);
    }
  }
  texture_is_new_ = false;
  SDL_UnlockTexture(texture_);
}

void Window::draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place = place_picture(width, height, scaling_);
  const SDL_Rect target{place.x, place.y, place.width, place.height};
  int prescale = prescale_for(place);
  if (scaling_ == Scaling::integer) prescale = 0;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  if (prescale > 1 && info.max_texture_width > 0) {
    prescale = std::max(1, std::min({prescale, info.max_texture_width / kScreenWidth,
                                     info.max_texture_height / kScreenHeight}));
  }
  // The software renderer scales a copy pixel by pixel, and does so for every picture: at a
  // whole-number fit the texture holds the screen at that scale already, and the copy to the
  // output is a plain one. (A GPU scales for nothing; there the texture stays 640x480.)
  int texture_scale = 1;
  if (software_renderer_ && place.width % kScreenWidth == 0 &&
      place.width / kScreenWidth * kScreenHeight == place.height) {
    texture_scale = std::max(1, place.width / kScreenWidth);
    if (info.max_texture_width > 0) {
      texture_scale = std::min({texture_scale, info.max_texture_width / kScreenWidth,
                                info.max_texture_height / kScreenHeight});
    }
  }
  if (texture_scale != texture_scale_) {
    texture_scale_ = texture_scale;
    if (!create_texture()) {
      texture_scale_ = 1;
      create_texture();
    }
    upload_frame();
  }
  if (prescale > 0 && prescale != prescale_) {
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kScreenWidth * prescale, kScreenHeight * prescale);
    prescale_ = prescaled_ != nullptr ? prescale : 0;
    if (prescaled_ != nullptr) {
      SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      // Opaque like the picture itself: blending would only cost time.
      SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
    }
    prescaled_stale_ = true;
  }
  SDL_Texture* source = texture_;
  if (prescale > 0 && prescaled_ != nullptr) {
    // Sharp pixels at the whole-number scale above the picture's, then linear filtering down
    // to the picture's size.
    if (prescaled_stale_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      prescaled_stale_ = false;
    }
    if (!prescaled_stale_) source = prescaled_;
  }
  const bool same_place =
      place == last_place_ && width == last_output_width_ && height == last_output_height_;
  if (software_renderer_ && !whole_picture_ && same_place && source == texture_ &&
      target.h % kScreenHeight == 0) {
    // Only the changed rows: copying the whole picture again is most of what a frame of play
    // costs the software renderer.
    if (changed_last_row_ >= changed_first_row_) {
      const int rows = changed_last_row_ - changed_first_row_ + 1;
      const int out_scale = target.h / kScreenHeight;
      const SDL_Rect from{0, changed_first_row_ * texture_scale_, kScreenWidth * texture_scale_,
                          rows * texture_scale_};
      const SDL_Rect to{target.x, target.y + changed_first_row_ * out_scale, target.w,
                        rows * out_scale};
      SDL_RenderCopy(renderer_, source, &from, &to);
    }
  } else {
    // Black around the picture; a picture that fills the output covers all there is to clear.
    if (target.x > 0 || target.y > 0 || target.w < width || target.h < height) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, source, nullptr, &target);
    whole_picture_ = false;
    last_place_ = place;
    last_output_width_ = width;
    last_output_height_ = height;
  }
  changed_first_row_ = 0;
  changed_last_row_ = -1;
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
