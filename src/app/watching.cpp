// Watching a recording: the replay's reads answered at the recorded pace, its pictures and
// beeps on the platform that shows them, the watcher's keys and the title.
#include "app/watching.hpp"

#include "app/run.hpp"
#include "platform/printable.hpp"
#include "platform/record/playback.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/record/watcher.hpp"

namespace app {
namespace {

// A replay's event lines are not shown while watching.
class Discard : public platform::record::TextSink {
 public:
  void write(std::string_view) override {}
};

// One line of `err`, passed on at once.
void say(platform::record::TextSink& err, const std::string& line) {
  err.write(line + "\n");
  err.flush();
}

// Gives `c.rec` for `a/b/c.rec`; a path without a slash, or ending in one, comes back whole, so
// that the title is not left without a name.
std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<platform::record::Recording> check_recording(std::string_view text,
                                                           const std::string& name,
                                                           std::string& message) {
  // Refused by size alone, before any parsing; a text of exactly 256 MiB still passes.
  if (static_cast<std::int64_t>(text.size()) > kMaxRecordingBytes) {
    message = platform::printable(name) + ": too big for a recording";
    return std::nullopt;
  }
  auto parsed = platform::record::parse_recording(text);
  if (!parsed.recording) {
    message = platform::printable(name) + ":" + std::to_string(parsed.line) + ": " + parsed.error;
    return std::nullopt;
  }
  return std::move(parsed.recording);
}

std::string replay_mismatch_message(const std::string& name,
                                    const platform::record::ReplayMismatch& mismatch) {
  return platform::printable(name) + ": the replay went differently from the recording at read " +
         std::to_string(mismatch.read) + ": " + mismatch.message;
}

// The program runs on `playback`, which stands on the replay machine for its reads and on the
// watcher for what is shown; the watcher in turn uses `shown_on`. Each end is then sorted in
// order: mismatch, stop, different ending, cut, normal end.
int watch_recording(const platform::record::Recording& recording, const std::string& name,
                    platform::Platform& shown_on, platform::record::TextSink& err,
                    AtTheEnd at_the_end) {
  // Titles carry only the file's base name, while the messages on `err` give the whole name.
  const std::string shown = platform::printable(base_name(name));
  Discard events;
  platform::record::ReplayPlatform machine(recording, events);
  platform::record::Watcher watcher(shown_on, shown);
  platform::record::PlaybackPlatform playback(machine, watcher);
  const auto end_with = [&](const std::string& title) {
    if (at_the_end == AtTheEnd::wait_for_key) {
      watcher.wait_for_key(title);
    } else {
      shown_on.set_title(title);
    }
  };
  Outcome outcome;
  try {
    outcome = run_program(playback);
    // After a stop the last screen is not played out, as the watcher has already asked to leave.
    if (!watcher.stopped()) playback.finish(machine.last_screen());
  } catch (const platform::record::ReplayMismatch& mismatch) {
    say(err, replay_mismatch_message(name, mismatch));
    end_with("Kiemura: " + shown + " went differently from the recording at read " +
             std::to_string(mismatch.read));
    return 2;
  } catch (const platform::ProgramExit&) {
    // Stopped while the last picture waited for its time.
    return 0;
  }
  // Comes before compare_end: a run that the watcher broke off would not end as the recording
  // does, and that is no mismatch.
  if (watcher.stopped()) {
    // Only the leaving watch sets a title here; the other returns at once, with no key to wait
    // for.
    if (at_the_end == AtTheEnd::leave) shown_on.set_title("Kiemura: " + shown + " stopped");
    return 0;
  }
  const std::string difference = machine.compare_end(outcome.status, outcome.fatal_message);
  if (!difference.empty()) {
    say(err, platform::printable(name) +
                 ": the replay went differently from the recording: " + difference);
    end_with("Kiemura: " + shown + " went differently from the recording at its end");
    return 2;
  }
  // A cut recording gives 0 whatever the outcome holds, since the recorded run left no ending of
  // its own to pass on.
  if (recording.end == platform::record::EndKind::cut) {
    end_with("Kiemura: " + shown + " is cut here" +
             (at_the_end == AtTheEnd::wait_for_key ? "; press a key" : ""));
    return 0;
  }
  end_with("Kiemura: " + shown + " is over" +
           (at_the_end == AtTheEnd::wait_for_key ? "; press a key" : ""));
  return outcome.status;
}

}  // namespace app
