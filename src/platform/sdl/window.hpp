// The window on the main thread: SDL's events become key-downs of the WindowPlatform, and the
// screen that the game thread draws fills the window, sharp and 4:3. Its life and events are in
// window.cpp, the picture in window_video.cpp, the keys in window_input.cpp, fullscreen and
// where the window and the picture go in window_placement.cpp, the title bar and the icon in
// window_title.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/sdl/picture_scaler.hpp"
#include "platform/sdl/window_platform.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_RendererInfo;
struct SDL_Rect;
union SDL_Event;

namespace platform::sdl {

// The program's icon: `side` x `side` colour numbers of the palette, row by row.
struct WindowIcon {
  const std::uint8_t* pixels = nullptr;
  int side = 0;
};

// How long a message stays in the title bar.
inline constexpr std::chrono::milliseconds kTitleMessageTime{4000};

struct WindowOptions {
  int scale = 0;              // 0: the largest whole number that fits the desktop
  int width = 0, height = 0;  // a window size to open at instead of a scale; 0: none
  bool fullscreen = false;
  bool maximised = false;  // open maximised; width x height is the size to go back to
  bool mute = false;
  bool integer = false;  // whole-number scales only
  bool pause = true;     // hold the game while the window does not have the keyboard
  WindowIcon icon;       // none: the desktop's own
  std::chrono::milliseconds title_message_time = kTitleMessageTime;
  std::ostream* notes = nullptr;  // where one-line notes go (a scale that does not fit, a shot)
  // The longest that a run's main thread waits for events, and its game thread sleeps in an
  // idle, when nothing wakes them; a test makes it long, to see that something does.
  std::chrono::milliseconds longest_wait = kLongestIdle;
};

// The window as it was at the end: its size as a window (also while fullscreen or maximised),
// and whether it was fullscreen or maximised.
struct WindowState {
  int width = 0, height = 0;
  bool fullscreen = false;
  bool maximised = false;
};

// What the title bar says: the program's name (or what the program asked for, such as the
// recording watched), whether the game is held, and a message for a few seconds.
struct TitleParts {
  bool held = false;
  std::string message;
  std::string base = "Kiemura";
};
// "Kiemura", "Kiemura (paused)", "Kiemura: saved kiemura-20261224-120000.png",
// "Kiemura (paused): saved ...".
std::string title_text(const TitleParts& parts);

// Scaling only by whole numbers, or filling the output with a fraction as well.
enum class Scaling { fill, integer };

// Where the 640x480 picture goes in an output of `width` x `height` pixels.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Filling: the largest 4:3 picture that fits, centred. Integer: the largest whole-number scale
// that fits, centred; in an output smaller than 640x480 the largest 4:3 picture that fits.
Placement place_picture(int width, int height, Scaling scaling = Scaling::fill);
// How a placed picture is drawn: at a whole-number size straight from the screen with sharp
// pixels (prescale 0); otherwise the screen is first scaled up sharply by the whole number
// `prescale`, the next one above the picture's scale, and that is scaled down to the picture's
// size with linear filtering, so that each edge is at most one output pixel soft.
int prescale_for(const Placement& place);
// The largest whole-number scale at which the window fits a usable desktop area; at least 1.
int fitting_scale(int usable_width, int usable_height);
// The scale the window opens at when `asked` for (0: none) on a usable area of that size: the
// largest that fits when nothing or too much was asked for.
int opening_scale(int asked, int usable_width, int usable_height);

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
  // Switches between the window and borderless fullscreen on the window's display. Without a
  // window manager to do it the window covers the display itself; leaving fullscreen gives the
  // window its size and place back either way.
  void toggle_fullscreen();
  // The size as a window and whether it is fullscreen, as the next run should open.
  WindowState state() const;
  // Saves the current screen as a PNG in the pictures directory and says where it went.
  void take_screenshot();

  // What the title bar says now.
  std::string title() const { return shown_title_; }

  // How many pictures were presented, and the screen generation the last one showed.
  std::uint64_t presents() const { return presents_; }
  std::uint64_t shown_generation() const { return shown_generation_; }
  // How many output rows the picture's scaler has drawn into the texture so far: at any size,
  // a frame that changes a few screen rows scales a few.
  std::uint64_t scaled_rows() const { return scaled_rows_; }

  // Draws the current picture again and reads it back from the renderer: 0xRRGGBB for each
  // output pixel, row by row.
  std::vector<std::uint32_t> read_back(int& width, int& height);
  // The SDL window, for tests that resize or move it as a user would.
  SDL_Window* sdl_window() const { return window_; }

 private:
  // The size the window opens at, on the usable area of the desktop.
  struct OpeningSize {
    Placement usable{0, 0, kScreenWidth, kScreenHeight};
    bool usable_known = false;
    int scale = 1;
    bool scale_fell_back = false;  // the asked-for scale did not fit
    int width = 0, height = 0;
  };

  explicit Window(WindowPlatform& machine) : machine_(machine) {}

  // The steps of open(): the size, the window centred on the desktop, its renderer and
  // texture, its smallest size, how often it presents, and once it is shown and framed, its
  // size and place corrected for the frame.
  OpeningSize choose_opening_size(const WindowOptions& options, bool real_desktop);
  bool create_window(const OpeningSize& size, std::string& problem);
  bool create_renderer(std::string& problem);
  void set_minimum_size(int width);
  void set_present_interval(int display);
  // False while the frame's size is not known yet: then retry_frame_fit() tries again at the
  // window's next events.
  bool fit_framed_window(int asked_scale, OpeningSize& size, int display);
  void retry_frame_fit();
  bool has_window_manager() const;

  void handle(const SDL_Event& event);
  void handle_key_down(const SDL_Event& event);
  std::string take_text_of_key();

  void show_if_changed();
  void take_frame();
  // Puts the rows of frame_ that differ from what the texture holds into it, scaled to its size
  // (every row into a texture just made).
  void upload_frame();
  // The next run of screen rows from `y` on that differ from what the texture holds, taken as
  // uploaded; `y` is left past it.
  RowBand take_changed_rows(int& y);
  // The steps of draw(): the texture at the size the picture needs, the texture the picture
  // is copied from (for a GPU the prescaled one, drawn first when stale), and the copy to the
  // output.
  void draw();
  void fit_texture_to(const Placement& place);
  SDL_Texture* picture_source(int prescale);
  void copy_changed_rows(const Placement& place);
  void copy_whole_picture(SDL_Texture* source, const Placement& place, int width, int height);
  bool create_texture();

  void set_fullscreen(bool on);
  void note(const std::string& line);
  // Keeps the frame of a window of `size` on the usable area, shrinking the window if need be.
  void keep_frame_on_usable_area(int& width, int& height, const SDL_Rect& usable, int top, int left,
                                 int bottom, int right);
  // A window event's part in the kept size and in holding the game.
  void note_window_event(const SDL_Event& event);
  bool maximised() const;

  // The title bar: a message for title_message_time_, the held game, and the title built anew
  // from its parts when one changes.
  void show_title_message(const std::string& message);
  void hold_game(bool held);
  void expire_title_message();
  void update_title();
  void set_icon(const WindowIcon& icon);

  WindowPlatform& machine_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The texture holds the screen scaled by this: for the software renderer to the picture's
  // size in the output, for a GPU 640x480 as it is.
  PictureScaler scaler_;
  int scaler_prescale_ = 0;
  bool software_renderer_ = false;  // SDL's software renderer, which scales a copy pixel by pixel
  // For a GPU: the screen at a whole-number scale, for a fraction; the scale it holds, and
  // whether it does not hold the current frame.
  SDL_Texture* prescaled_ = nullptr;
  int prescale_ = 0;
  bool prescaled_stale_ = true;
  Scaling scaling_ = Scaling::fill;
  std::ostream* notes_ = nullptr;
  bool window_manager_ = true;   // a window manager does fullscreen for the window
  bool own_fullscreen_ = false;  // the window covers the display without a window manager
  int windowed_x_ = 0, windowed_y_ = 0, windowed_width_ = 0, windowed_height_ = 0;
  // The window's size when neither maximised nor fullscreen, and the one before it: a window
  // manager may report the maximised size before it says that the window is maximised.
  int normal_width_ = 0, normal_height_ = 0, previous_normal_width_ = 0,
      previous_normal_height_ = 0;
  // The opening size still to fit with the frame, once the window manager tells its size.
  std::optional<OpeningSize> frame_fit_;
  int frame_fit_asked_scale_ = 0;
  int frame_fit_tries_ = 0;
  static constexpr int kFrameFitTries = 50;
  bool pause_ = true;  // the game holds while the window lacks the keyboard
  std::chrono::milliseconds title_message_time_ = kTitleMessageTime;
  TitleParts title_parts_;
  std::string shown_title_ = "Kiemura";
  std::optional<std::chrono::steady_clock::time_point> title_message_until_;
  std::optional<WindowState> end_state_;  // the state when the game gave the display back
  Pixels frame_{};
  Pixels uploaded_{};           // what the texture holds, unless texture_is_new_
  bool texture_is_new_ = true;  // the texture holds nothing yet
  // The texture's rows uploaded since the last draw.
  RowBand changed_rows_;
  std::uint64_t scaled_rows_ = 0;
  // The output may not hold the last picture (a window event, a new texture): the next draw
  // draws all of it. Otherwise the software renderer's output keeps the last picture, and the
  // picture, copied one to one from its texture, needs only its changed rows copied again.
  bool whole_picture_ = true;
  Placement last_place_{};
  int last_output_width_ = 0, last_output_height_ = 0;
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
