// A game played by the autopilot, recorded as the window records one.
#include "support/autopilot.hpp"

#include "app/run.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"

namespace testing_support {

std::string autopilot_recording(const std::string& speed, int score, std::int64_t start_ms) {
  Autopilot player(speed, score, start_ms);
  platform::record::StringSink text;
  platform::record::RecordingPlatform recorder(player, text);
  const app::Outcome outcome = app::run_program(recorder);
  recorder.finish(outcome.status, outcome.fatal_message);
  return text.text();
}

}  // namespace testing_support
