// `kiemura` with no --script: the program in its window.
#pragma once

#include <iosfwd>

namespace app {

struct WindowSettings {
  int scale = 0;  // 0: the largest that fits the desktop
  bool fullscreen = false;
  bool mute = false;
};

// True when this build has the window.
bool window_available();

// Runs the whole program in a window; returns the exit status. Errors go to `err`.
int run_window(const WindowSettings& settings, std::ostream& err);

}  // namespace app
