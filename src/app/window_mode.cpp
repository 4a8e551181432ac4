// The program in its window, on the SDL platform when the build has it.
#include "app/window_mode.hpp"

#include <ostream>

#if KIEMURA_HAVE_SDL
#include "app/icon.hpp"
#include "platform/sdl/window_loop.hpp"
#endif

namespace app {

#if KIEMURA_HAVE_SDL

WindowStopSignals::WindowStopSignals() : signals_(std::make_unique<platform::sdl::StopSignals>()) {}
// Defined here, where StopSignals is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete one.
WindowStopSignals::~WindowStopSignals() = default;

bool window_available() { return true; }

int run_in_window(const WindowSettings& asked,
                  const std::function<Outcome(platform::Platform&)>& program, std::ostream& err) {
  // Before the settings are read, which may wait on a slow file system.
  const WindowStopSignals signals;
  const std::string remembered_path = remembered_window_path();
  // A file that is missing or refused gives no remembered window, so the run goes on with what was
  // asked.
  const WindowSettings settings = with_remembered(asked, load_remembered(remembered_path, err));
  platform::sdl::WindowOptions options;
  options.scale = settings.scale;
  options.width = settings.width;
  options.height = settings.height;
  options.fullscreen = settings.fullscreen;
  options.maximised = settings.maximised;
  options.mute = settings.mute;
  options.integer = settings.integer;
  // with_remembered has already filled in pause, from the command line, the file or true, so the
  // fallback here changes nothing.
  options.pause = settings.pause.value_or(true);
  options.icon = platform::sdl::WindowIcon{kIconPixels.data(), kIconSide};
  // Zeroed, so that a run that leaves it unfilled fails the size test below and the remembered
  // settings stay as they were.
  platform::sdl::WindowState end{};
  const int status = platform::sdl::run_window(
      options,
      [&program](platform::Platform& machine) {
        const Outcome outcome = program(machine);
        return platform::sdl::ProgramEnd{outcome.status, outcome.fatal_message};
      },
      err, &end);
  // Only a window that opened has a size to remember.
  if (end.width > 0 && end.height > 0) {
    // The size and flags are those the window ended with, but pause is the one this run started
    // with, so a choice made on the command line is remembered too.
    const std::string problem = save_remembered(
        remembered_path,
        RememberedWindow{end.width, end.height, end.fullscreen, end.maximised, options.pause});
    // Only reported: the exit status stays that of the run.
    if (!problem.empty()) err << "kiemura: the window settings are not kept: " << problem << '\n';
  }
  return status;
}

#else

}  // namespace app

namespace platform::sdl {
// Empty, but it must be defined: the unique_ptr in WindowStopSignals needs a complete type to
// delete, even though the pointer stays null in this build.
class StopSignals {};
}  // namespace platform::sdl

namespace app {

WindowStopSignals::WindowStopSignals() = default;
WindowStopSignals::~WindowStopSignals() = default;

bool window_available() { return false; }

int run_in_window(const WindowSettings&, const std::function<Outcome(platform::Platform&)>&,
                  std::ostream& err) {
  err << "kiemura: this build has no window; use --script\n";
  return 1;
}

#endif

}  // namespace app
