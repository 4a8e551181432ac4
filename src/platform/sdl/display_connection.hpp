// The connection to the X display: when it breaks (the X server went away, or the window was
// killed), Xlib ends the process on the spot; watched, the break is noted instead, so that the
// run ends as it does when the window is closed and says why.
#pragma once

struct SDL_Window;

namespace platform::sdl {

// Watches the connection that `window` is shown through; nothing when it is not an X window.
void watch_display_connection(SDL_Window* window);

// True once the watched connection broke. Any call of SDL's video functions after that is
// useless, and the window is given up without being closed.
bool display_connection_lost();

// True once another X client destroyed the window: the run ends as when it is closed.
bool window_destroyed();

}  // namespace platform::sdl
