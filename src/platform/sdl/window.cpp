// The SDL window's life on the main thread: opening it step by step, its events, and closing it.
#include "platform/sdl/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <utility>

#include "platform/key_translation.hpp"
#include "platform/printable.hpp"
#include "platform/sdl/desktop_services.hpp"
#include "platform/sdl/display_connection.hpp"

namespace platform::sdl {
namespace {

// The event type that wakes the main thread; 0 while no window is open.
std::atomic<Uint32> wake_event_type{0};

// What SDL is told before its video starts.
void set_window_hints() {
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
}

// Starts SDL's video on a display that can show the window; its driver's name, or nothing
// with the reason in `problem`.
std::optional<std::string_view> start_video(std::string& problem) {
#if defined(__unix__) && !defined(__APPLE__)
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("DISPLAY") == nullptr &&
      SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
    problem = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --script runs without one";
    return std::nullopt;
  }
  // Only X is there to try: its failure is the one to report.
  const bool x_only =
      SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr;
  if (x_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#else
  const bool x_only = false;
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem = x_only ? "cannot reach the X display '" + printable(SDL_getenv("DISPLAY")) + "'"
                     : std::string(SDL_GetError());
    return std::nullopt;
  }
  // With no display SDL falls back on drivers that show nothing; those only when asked for.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (chosen == nullptr || driver != chosen)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    problem = "no display to show the window on";
    return std::nullopt;
  }
  return driver;
}

}  // namespace

void push_wake_event() {
  const Uint32 type = wake_event_type.load();
  if (type == 0 || display_connection_lost()) return;
  SDL_Event event{};
  event.type = type;
  try {
    SDL_PushEvent(&event);
  } catch (const DisplayConnectionLost&) {
    // Met through the connection that wakes the wait; the main thread meets it too.
  }
}

std::unique_ptr<Window> Window::open(const WindowOptions& options, WindowPlatform& machine,
                                     std::string& problem) {
  set_window_hints();
  prepare_desktop_services();
  const std::optional<std::string_view> driver = start_video(problem);
  if (!driver) return nullptr;
  std::unique_ptr<Window> window(new Window(machine));
  window->scaling_ = options.integer ? Scaling::integer : Scaling::fill;
  window->notes_ = options.notes;
  window->pause_ = options.pause;
  window->title_message_time_ = options.title_message_time;

  // The drivers that show nothing have no desktop to fit.
  const bool real_desktop = *driver != "offscreen" && *driver != "dummy";
  OpeningSize size = window->choose_opening_size(options, real_desktop);
  if (!window->create_window(size, problem) || !window->create_renderer(problem)) return nullptr;
  window->set_minimum_size(size.width);
  SDL_GetWindowPosition(window->window_, &window->windowed_x_, &window->windowed_y_);
  window->windowed_width_ = size.width;
  window->windowed_height_ = size.height;
  window->normal_width_ = window->previous_normal_width_ = size.width;
  window->normal_height_ = window->previous_normal_height_ = size.height;
  window->set_icon(options.icon);

  const int display = SDL_GetWindowDisplayIndex(window->window_);
  window->set_present_interval(display);
  if (Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1)) {
    wake_event_type.store(type);
  }
  SDL_StartTextInput();
  if (options.fullscreen) window->set_fullscreen(true);
  SDL_ShowWindow(window->window_);
  if (!options.fullscreen && !window->fit_framed_window(options.scale, size, display)) {
    window->frame_fit_ = size;
    window->frame_fit_asked_scale_ = options.scale;
  }
  // Maximised over the size it goes back to, which fit_framed_window kept on the desktop.
  if (options.maximised && !options.fullscreen) SDL_MaximizeWindow(window->window_);
  // The first picture is the game's: a black one before it would hold the game's back until
  // the display's next refresh.
  if (machine.has_screen()) window->show_if_changed();
  return window;
}

bool Window::create_window(const OpeningSize& size, std::string& problem) {
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  const Placement& usable = size.usable;
  window_ = SDL_CreateWindow("Kiemura", usable.x + std::max(0, (usable.width - size.width) / 2),
                             usable.y + std::max(0, (usable.height - size.height) / 2), size.width,
                             size.height, flags);
  if (window_ == nullptr) {
    problem = SDL_GetError();
    return false;
  }
  watch_display_connection(window_);
  window_manager_ = has_window_manager();
  return true;
}

Window::~Window() {
  wake_event_type.store(0);
  // Nothing is closed over a broken connection, nor for a window that another client destroyed,
  // where every request only fails: the window goes with the process.
  if (display_connection_lost() || window_destroyed()) return;
  try {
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
  } catch (const DisplayConnectionLost&) {
    // Lost while closing: the rest goes with the process.
  }
}

void Window::note(const std::string& line) {
  if (notes_ != nullptr) *notes_ << line << '\n' << std::flush;
}

void Window::step(int timeout_ms) {
  using std::chrono::steady_clock;
  // A picture that waits for its turn bounds the wait, and so does the end of a message in the
  // title bar.
  if (maybe_changed_ || redraw_) {
    const auto until =
        std::chrono::ceil<std::chrono::milliseconds>(next_present_ - steady_clock::now());
    timeout_ms = std::clamp(static_cast<int>(until.count()), 0, timeout_ms);
  }
  if (title_message_until_) {
    const auto until =
        std::chrono::ceil<std::chrono::milliseconds>(*title_message_until_ - steady_clock::now());
    timeout_ms = std::clamp(static_cast<int>(until.count()), 0, timeout_ms);
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout_ms) != 0) {
    handle(event);
    while (SDL_PollEvent(&event) != 0) handle(event);
  }
  if (display_connection_lost()) return;
  expire_title_message();
  if (machine_.take_restore_request()) {
    // The game is over: leave fullscreen at once, the window closes with the program.
    end_state_ = state();
    hold_game(false);
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
      SDL_SetWindowFullscreen(window_, 0);
    }
    SDL_HideWindow(window_);
  }
  if (steady_clock::now() >= next_present_) show_if_changed();
  // A title says what the window shows: it waits until the picture drawn before it was asked
  // for is on the screen (its wake-up may still be on its way).
  if (!maybe_changed_ && !redraw_) {
    if (auto asked = machine_.take_title(shown_generation_)) {
      title_parts_.base = std::move(*asked);
      update_title();
    }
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
      note_window_event(event);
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

void Window::note_window_event(const SDL_Event& event) {
  retry_frame_fit();
  switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The size to go back to from maximised, and to keep.
      if (!maximised() && !fullscreen()) {
        previous_normal_width_ = normal_width_;
        previous_normal_height_ = normal_height_;
        SDL_GetWindowSize(window_, &normal_width_, &normal_height_);
      }
      break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
      // A size taken just before the window said it was maximised was the maximised one.
      int width = 0, height = 0;
      SDL_GetWindowSize(window_, &width, &height);
      if (width == normal_width_ && height == normal_height_) {
        normal_width_ = previous_normal_width_;
        normal_height_ = previous_normal_height_;
      }
      break;
    }
    // The player cannot steer a window that does not have the keyboard: the game waits for it
    // (unless --no-pause); minimised, the window has lost it too. Not once the game has given
    // the display back: the window is hidden then, and no read may wait for it.
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
      if (pause_ && !end_state_) hold_game(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      hold_game(false);
      break;
    default:
      break;
  }
}

}  // namespace platform::sdl
