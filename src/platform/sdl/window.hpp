// The window on the main thread: SDL's events become key-downs of the WindowPlatform, and the
// screen that the game thread draws is shown at a whole-number scale, sharp and 4:3.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/sdl/window_platform.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform::sdl {

struct WindowOptions {
  int scale = 0;  // 0: the largest whole number that fits the desktop
  bool fullscreen = false;
  bool mute = false;
};

// Where the 640x480 picture goes in an output of `width` x `height` pixels.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The largest whole-number scale that fits, centred; in an output smaller than 640x480 the
// largest 4:3 picture that fits.
Placement place_picture(int width, int height);
// The largest whole-number scale at which the window fits a usable desktop area; at least 1.
int fitting_scale(int usable_width, int usable_height);

// Wakes the main thread from its wait for events; safe from any thread, and a no-op while no
// window is open.
void push_wake_event();

class Window {
 public:
  // Starts SDL's video, opens the window and its renderer. Nothing, with the reason in
  // `problem`, when there is no display.
  static std::unique_ptr<Window> open(const WindowOptions& options, WindowPlatform& machine,
                                      std::string& problem);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Waits up to `timeout_ms` for an event, handles every event that is waiting, and shows the
  // screen if it changed. Never shows more often than the display refreshes.
  void step(int timeout_ms);

  // The window was closed.
  bool close_requested() const { return close_requested_; }
  bool fullscreen() const;
  // Switches between the window and borderless fullscreen on the window's display.
  void toggle_fullscreen();

  // How many pictures were presented, and the screen generation the last one showed.
  std::uint64_t presents() const { return presents_; }
  std::uint64_t shown_generation() const { return shown_generation_; }

  // Draws the current picture again and reads it back from the renderer: 0xRRGGBB for each
  // output pixel, row by row.
  std::vector<std::uint32_t> read_back(int& width, int& height);

 private:
  explicit Window(WindowPlatform& machine) : machine_(machine) {}
  void handle(const SDL_Event& event);
  void handle_key_down(const SDL_Event& event);
  std::string take_text_of_key();
  void show_if_changed();
  void draw();
  bool create_texture();

  WindowPlatform& machine_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Pixels frame_{};
  std::uint64_t seen_generation_ = ~std::uint64_t{0};
  std::uint64_t shown_generation_ = 0;
  std::uint64_t presents_ = 0;
  bool close_requested_ = false;
  bool redraw_ = true;         // the window needs the picture again (exposed, resized)
  bool maybe_changed_ = true;  // the game thread may have changed the screen
  std::chrono::steady_clock::duration min_present_interval_{};
  std::chrono::steady_clock::time_point next_present_{};
};

}  // namespace platform::sdl
