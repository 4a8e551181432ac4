// The connection to the X display: when it breaks (the X server went away, or the window was
// killed), Xlib ends the process on the spot; watched, the break is noted instead, so that the
// run ends as it does when the window is closed and says why.
#pragma once

#include <exception>

struct SDL_Window;

namespace platform::sdl {

// Thrown out of Xlib when a connection to the display breaks, from within whichever call of
// SDL's met the break, on whichever thread. Xlib would otherwise return into SDL, whose next
// calls over the broken connection get nothing back and crash (the keyboard state that SDL
// reads when the window first gets the focus, for one); and a break met through SDL's own
// second connection (the one that wakes the event wait) would end the process at once. Every
// call of SDL's video functions that may reach the display catches it, and nothing of SDL's
// video is called again after it: the window is given up without being closed.
struct DisplayConnectionLost : std::exception {
  const char* what() const noexcept override { return "the connection to the display was lost"; }
};

// Takes Xlib's error handler before SDL's video starts, so that SDL keeps it as the one to
// call in turn and to put back when it shuts down.
void catch_display_errors();

// Watches the connection that `window` is shown through; nothing when it is not an X window.
void watch_display_connection(SDL_Window* window);

// True once the watched connection broke. Any call of SDL's video functions after that is
// useless, and the window is given up without being closed.
bool display_connection_lost();

// True once another X client destroyed the window: the run ends as when it is closed.
bool window_destroyed();

}  // namespace platform::sdl
