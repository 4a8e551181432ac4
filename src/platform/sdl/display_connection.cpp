// Xlib's error handlers, so that a lost X display or a window destroyed by another client ends
// the run cleanly.
#include "platform/sdl/display_connection.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#if defined(KIEMURA_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace platform::sdl {
namespace {

std::atomic<bool> lost{false};
std::atomic<bool> destroyed{false};

#if defined(KIEMURA_HAVE_X11)
// Never returns into Xlib: see DisplayConnectionLost. What Xlib and SDL still hold when it is
// thrown belongs to the broken connection, which nothing uses again.
int note_lost_connection(Display*) {
  lost.store(true);
  throw DisplayConnectionLost();
}

XErrorHandler xlib_error_handler = nullptr;  // Xlib's own: says what failed, ends the process
XErrorHandler sdl_error_handler = nullptr;   // set by SDL after this one; calls it back
thread_local bool in_sdl_error_handler = false;
std::atomic<XID> watched_window{0};

// Another client destroyed the window (xdotool windowclose): every request that names it fails
// from then on, and Xlib's default handler would end the process. Such failures end the run as
// a closed window does. So does a wake-up that SDL's second connection sent to the window just
// before it was closed, which fails when SDL shuts down and puts back the handler it found at
// its start: this one. Any other failure goes to SDL's handler, and from there on to Xlib's.
int note_error(Display* display, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == watched_window.load()) {
    destroyed.store(true);
    return 0;
  }
  if (sdl_error_handler != nullptr && !in_sdl_error_handler) {
    in_sdl_error_handler = true;
    const int result = sdl_error_handler(display, error);
    in_sdl_error_handler = false;
    return result;
  }
  return xlib_error_handler != nullptr ? xlib_error_handler(display, error) : 0;
}
#endif

}  // namespace

void catch_display_errors() {
#if defined(KIEMURA_HAVE_X11)
  const XErrorHandler previous = XSetErrorHandler(note_error);
  if (previous != note_error) xlib_error_handler = previous;
#endif
}

void watch_display_connection(SDL_Window* window) {
#if defined(KIEMURA_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  watched_window.store(info.info.x11.window);
  // What was noted of an earlier window (a late failure met when SDL shut down) is not this one's.
  destroyed.store(false);
  XSetIOErrorHandler(note_lost_connection);
  // After SDL has set its own, which calls the one it found (this one) in its turn.
  const XErrorHandler previous = XSetErrorHandler(note_error);
  if (previous != note_error) sdl_error_handler = previous;
#else
  (void)window;
#endif
}

bool display_connection_lost() { return lost.load(); }

bool window_destroyed() { return destroyed.load(); }

}  // namespace platform::sdl
