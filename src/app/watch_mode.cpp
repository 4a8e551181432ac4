// Watching a recording in the window.
#include "app/watch_mode.hpp"

#include <ostream>

#include "app/record_mode.hpp"
#include "app/watching.hpp"
#include "app/window_mode.hpp"

namespace app {

// Loads and checks the recording before any window opens, then plays it inside the window's
// callback; the watch's status becomes the outcome's, with no fatal message.
int run_window_watched(const WindowSettings& settings, const std::string& path, std::ostream& err) {
  const auto recording = load_recording_file(path, err);
  if (!recording) return 2;
  return run_in_window(
      settings,
      [&](platform::Platform& machine) {
        return Outcome{watch_recording(*recording, path, machine, err), {}};
      },
      err);
}

}  // namespace app
