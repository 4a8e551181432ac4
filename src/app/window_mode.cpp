// The program in its window, on the SDL platform when the build has it.
#include "app/window_mode.hpp"

#include <ostream>

#include "app/run.hpp"

#if KIEMURA_HAVE_SDL
#include "platform/sdl/window_loop.hpp"
#endif

namespace app {

#if KIEMURA_HAVE_SDL

bool window_available() { return true; }

int run_window(const WindowSettings& settings, std::ostream& err) {
  platform::sdl::WindowOptions options;
  options.scale = settings.scale;
  options.fullscreen = settings.fullscreen;
  options.mute = settings.mute;
  return platform::sdl::run_window(
      options,
      [](platform::Platform& machine) {
        const Outcome outcome = run_program(machine);
        return platform::sdl::ProgramEnd{outcome.status, outcome.fatal_message};
      },
      err);
}

#else

bool window_available() { return false; }

int run_window(const WindowSettings&, std::ostream& err) {
  err << "kiemura: this build has no window; use --script\n";
  return 1;
}

#endif

}  // namespace app
