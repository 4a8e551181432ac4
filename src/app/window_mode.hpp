// `kiemura` with no --script: the program in its window, with the window's settings remembered
// from one run to the next.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "app/run.hpp"
#include "app/window_settings.hpp"
#include "platform/platform.hpp"

namespace platform::sdl {
class StopSignals;
}

namespace app {

// From its making until it goes, SIGINT, SIGTERM and SIGHUP end the run in the window as a
// closed window does, also when they come while something before the window waits; nothing in
// a build without the window.
class WindowStopSignals {
 public:
  WindowStopSignals();
  ~WindowStopSignals();
  WindowStopSignals(const WindowStopSignals&) = delete;
  WindowStopSignals& operator=(const WindowStopSignals&) = delete;

 private:
  std::unique_ptr<platform::sdl::StopSignals> signals_;
};

// True when this build has the window.
bool window_available();

// Runs `program` in a window set up by `asked` over the remembered settings, and remembers the
// window's size and fullscreen for the next run. Returns the exit status; errors go to `err`.
int run_in_window(const WindowSettings& asked,
                  const std::function<Outcome(platform::Platform&)>& program, std::ostream& err);

}  // namespace app
