// Recording a scripted game in-process, and noting the screens of its reads.
#include "support/recorded_game.hpp"

#include <algorithm>
#include <sstream>

#include "app/run.hpp"
#include "platform/headless/script_platform.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "support/screen_watcher.hpp"

namespace testing_support {
namespace {

// Between the console and the recorder: notes the screen at every read where it changed.
class ScreenLog : public ScreenWatcher {
 public:
  ScreenLog(platform::record::RecordingPlatform& inner, RecordedGame& game, bool keep)
      : ScreenWatcher(inner), recorder_(inner), game_(game), keep_(keep) {}

 private:
  void before_read() override {
    const platform::Pixels* screen = changed_screen();
    if (screen == nullptr) return;
    const std::uint32_t crc = platform::record::crc32(*screen);
    if (!game_.screens.empty() && game_.screens.back().crc == crc) return;
    game_.screens.push_back(RecordedGame::Screen{recorder_.reads() + 1, crc});
    if (keep_) game_.pixels.emplace(crc, *screen);
  }

  platform::record::RecordingPlatform& recorder_;
  RecordedGame& game_;
  bool keep_;
};

}  // namespace

RecordedGame record_game(const std::string& script, bool keep_pixels) {
  std::istringstream in(script);
  std::ostringstream events;
  platform::record::StringSink recording;
  platform::headless::ScriptPlatform machine(in, events);
  RecordedGame game;
  {
    platform::record::RecordingPlatform recorder(machine, recording, std::chrono::hours(1));
    ScreenLog log(recorder, game, keep_pixels);
    try {
      const app::Outcome outcome = app::run_program(log);
      recorder.finish(outcome.status, outcome.fatal_message);
    } catch (const platform::headless::ScriptEnded&) {
      recorder.finish(0, "");
    }
  }
  game.recording = recording.text();
  return game;
}

std::string steered_game_script(int speed, double seconds) {
  std::ostringstream script;
  // The title for a while, the speed typed one key at a time.
  script << "wait 3\nkey 1\nwait 0.5\n";
  for (const char digit : std::to_string(speed)) script << "key " << digit << "\nwait 0.4\n";
  script << "key enter\n";
  // Round a square of six cells a side (a move each frame: 1.01 - speed / 100 seconds, one
  // timer tick at least), then Esc ends the game.
  const double frame = std::max(0.055, 1.01 - speed / 100.0);
  const double side = 6 * frame;
  const char* const turns[] = {"left", "up", "right", "down"};
  int turn = 0;
  for (double played = side; played < seconds; played += side) {
    script << "wait " << side << "\nkey " << turns[turn++ % 4] << '\n';
  }
  script << "key esc\nwait 30\nkey space\nwait 0.1\n";
  return script.str();
}

}  // namespace testing_support
