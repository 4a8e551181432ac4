// The window's settings: what the command line asks for, and what is remembered across runs in
// $XDG_CONFIG_HOME/kiemura/window (the size of the window, whether it was fullscreen or
// maximised, and whether the game holds while the window lacks the keyboard).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct WindowSettings {
  int scale = 0;              // 0: the largest whole number that fits the desktop
  int width = 0, height = 0;  // a remembered window size; 0: none, the scale decides
  bool fullscreen = false;
  bool mute = false;
  bool integer = false;    // whole-number scales only, never a fraction
  bool maximised = false;  // open maximised (with a remembered size to go back to)
  // Hold the game while the window does not have the keyboard focus; nothing: as remembered,
  // else yes.
  std::optional<bool> pause{};
};

// What the program remembers of the window when it ends.
struct RememberedWindow {
  int width = 0, height = 0;  // the size as a window, also while fullscreen or maximised
  bool fullscreen = false;
  bool maximised = false;
  bool pause = true;  // held without the keyboard focus (--no-pause: not)
  friend bool operator==(const RememberedWindow&, const RememberedWindow&) = default;
};

// The command line over what was remembered: --scale sets the size and opens a window
// (fullscreen only with --fullscreen, never maximised); without it the remembered size,
// fullscreen and maximised state are taken, and --fullscreen still wins. --pause and --no-pause
// win over the remembered choice.
WindowSettings with_remembered(WindowSettings asked, const std::optional<RememberedWindow>& last);

// The settings file: $XDG_CONFIG_HOME/kiemura/window, or ~/.config/kiemura/window when
// XDG_CONFIG_HOME is unset, empty or relative. Empty when there is no home to put it in.
std::string remembered_window_path();

// The file's text: `width W`, `height H` and `fullscreen yes|no` lines, and optionally
// `maximised yes|no` and `pause yes|no` (files of older versions lack them); blank lines and
// lines that start with # are ignored. Nothing, with the reason and its line, when it is
// damaged.
std::optional<RememberedWindow> parse_remembered(std::string_view text, std::string& problem);
std::string format_remembered(const RememberedWindow& window);

// Reads the file at `path`. A missing file is nothing remembered; a damaged or unreadable one
// is reported on `err` in one line and ignored.
std::optional<RememberedWindow> load_remembered(const std::string& path, std::ostream& err);
// Writes the file whole or not at all, creating its directory. Empty, or what went wrong.
std::string save_remembered(const std::string& path, const RememberedWindow& window);

}  // namespace app
