// Xlib's error handlers, so that a lost X display or a window destroyed by another client ends
// the run cleanly.
#include "platform/sdl/display_connection.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#if defined(KIEMURA_HAVE_X11)
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace platform::sdl {
namespace {

std::atomic<bool> lost{false};
std::atomic<bool> destroyed{false};

#if defined(KIEMURA_HAVE_X11)
std::atomic<Display*> watched{nullptr};

// The type of Xlib's handlers takes the display as a pointer to non-const.
// cppcheck-suppress constParameter
int note_lost_connection(Display* display) {
  lost.store(true);
  if (display == watched.load()) return 0;  // its exit handler returns too, and Xlib with it
  // A connection of SDL's own, which this program cannot reach in time to keep it from ending
  // the process: say why before Xlib exits.
  static constexpr char kMessage[] = "kiemura: the connection to the display was lost\n";
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  return 0;
}

void keep_running(Display*, void*) {}

XErrorHandler previous_error_handler = nullptr;
std::atomic<XID> watched_window{0};

// Another client destroyed the window (xdotool windowclose): every request that names it fails
// from then on, and Xlib's default handler would end the process. Such failures end the run as
// a closed window does; any other goes to the handler that was there before.
int note_error(Display* display, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == watched_window.load()) {
    destroyed.store(true);
    return 0;
  }
  return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}
#endif

}  // namespace

void watch_display_connection(SDL_Window* window) {
#if defined(KIEMURA_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  watched.store(info.info.x11.display);
  watched_window.store(info.info.x11.window);
  XSetIOErrorHandler(note_lost_connection);
  XSetIOErrorExitHandler(info.info.x11.display, keep_running, nullptr);
  // After SDL has set its own, which it calls the one before it from.
  const XErrorHandler previous = XSetErrorHandler(note_error);
  if (previous != note_error) previous_error_handler = previous;
#else
  (void)window;
#endif
}

bool display_connection_lost() { return lost.load(); }

bool window_destroyed() { return destroyed.load(); }

}  // namespace platform::sdl
