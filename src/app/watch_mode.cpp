// Watching a recording: the replay's reads answered at the recorded pace, its pictures and
// beeps on the window's platform, the watcher's keys and the title bar.
#include "app/watch_mode.hpp"

#include <ostream>
#include <streambuf>

#include "app/record_mode.hpp"
#include "app/window_mode.hpp"
#include "platform/printable.hpp"
#include "platform/record/playback.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/record/watcher.hpp"

namespace app {
namespace {

// A replay's event lines are not shown while watching.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

}  // namespace

int watch_recording(const platform::record::Recording& recording, const std::string& name,
                    platform::Platform& shown_on, std::ostream& err) {
  const std::string shown = platform::printable(base_name(name));
  Discard discard;
  std::ostream events(&discard);
  platform::record::ReplayPlatform machine(recording, events);
  platform::record::Watcher watcher(shown_on, shown);
  platform::record::PlaybackPlatform playback(machine, watcher);
  Outcome outcome;
  try {
    outcome = run_program(playback);
    if (!watcher.stopped()) playback.finish(machine.last_screen());
  } catch (const platform::record::ReplayMismatch& mismatch) {
    err << replay_mismatch_message(name, mismatch) << std::endl;
    watcher.hold("Kiemura: " + shown + " went differently from the recording at read " +
                 std::to_string(mismatch.read));
    return 2;
  } catch (const platform::ProgramExit&) {
    // Stopped while the last picture waited for its time.
    return 0;
  }
  if (watcher.stopped()) return 0;
  const std::string difference = machine.compare_end(outcome.status, outcome.fatal_message);
  if (!difference.empty()) {
    err << platform::printable(name)
        << ": the replay went differently from the recording: " << difference << std::endl;
    watcher.hold("Kiemura: " + shown + " went differently from the recording at its end");
    return 2;
  }
  if (recording.end == platform::record::EndKind::cut) {
    watcher.hold("Kiemura: " + shown + " is cut here; press a key");
    return 0;
  }
  watcher.hold("Kiemura: " + shown + " is over; press a key");
  return outcome.status;
}

int run_window_watched(const WindowSettings& settings, const std::string& path, std::ostream& err) {
  const auto recording = load_recording_file(path, err);
  if (!recording) return 2;
  int status = 0;
  const int window_status = run_in_window(
      settings,
      [&](platform::Platform& machine) {
        status = watch_recording(*recording, path, machine, err);
        return Outcome{status, {}};
      },
      err);
  return window_status;
}

}  // namespace app
