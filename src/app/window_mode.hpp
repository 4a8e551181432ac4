// `kiemura` with no --script: the program in its window, with the window's settings remembered
// from one run to the next.
#pragma once

#include <functional>
#include <iosfwd>

#include "app/run.hpp"
#include "app/window_settings.hpp"
#include "platform/platform.hpp"

namespace app {

// True when this build has the window.
bool window_available();

// Runs `program` in a window set up by `asked` over the remembered settings, and remembers the
// window's size and fullscreen for the next run. Returns the exit status; errors go to `err`.
int run_in_window(const WindowSettings& asked,
                  const std::function<Outcome(platform::Platform&)>& program, std::ostream& err);

}  // namespace app
