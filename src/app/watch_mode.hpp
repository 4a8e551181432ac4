// `kiemura --watch FILE`: a recording played in the window at the pace it was played.
#pragma once

#include <iosfwd>
#include <string>

#include "app/run.hpp"
#include "app/window_settings.hpp"
#include "platform/platform.hpp"
#include "platform/record/recording_format.hpp"

namespace app {

// Plays `recording` on `shown_on` (the window's or the page's platform) at its pace, making
// every check a replay makes; `name` names it in the title and in messages, which go to
// `err`. At the end the last picture stays until a key. The exit status is the recorded run's
// as a replay gives it, 0 when the watcher stopped it, 2 when the replay went differently.
int watch_recording(const platform::record::Recording& recording, const std::string& name,
                    platform::Platform& shown_on, std::ostream& err);

// `kiemura --watch FILE`: the recording in FILE, checked before the window opens (refused
// with status 2 and the message --replay gives), watched in the window.
int run_window_watched(const WindowSettings& settings, const std::string& path, std::ostream& err);

}  // namespace app
