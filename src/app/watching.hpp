// Watching a recording on any platform that shows pictures (the window, the page): checked as
// --replay checks it, played at its pace with the watcher's keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"

namespace app {

// Far more than hours of play; a bigger file is not a recording of this program.
inline constexpr std::int64_t kMaxRecordingBytes = 256LL * 1024 * 1024;

// Checks the whole text of a recording named `name` in messages; nothing, with the one-line
// message that --replay gives in `message`, when it is refused.
std::optional<platform::record::Recording> check_recording(std::string_view text,
                                                           const std::string& name,
                                                           std::string& message);

// The one-line message of a replay that went another way than its recording.
std::string replay_mismatch_message(const std::string& name,
                                    const platform::record::ReplayMismatch& mismatch);

// What the watch does once the recording is over.
enum class AtTheEnd {
  wait_for_key,  // the last picture stays, with a title that says so, until a key or a stop
  leave,         // the title says so and the watch returns (the page offers what comes next)
};

// Plays `recording` on `shown_on` at its pace, making every check a replay makes; `name`
// names it in the title and in messages, which go to `err` as lines. The exit status is the
// recorded run's as a replay gives it, 0 when the watcher stopped it, 2 when the replay went
// differently.
int watch_recording(const platform::record::Recording& recording, const std::string& name,
                    platform::Platform& shown_on, platform::record::TextSink& err,
                    AtTheEnd at_the_end = AtTheEnd::wait_for_key);

}  // namespace app
