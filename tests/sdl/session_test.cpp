// Whole sessions in the window under SDL's offscreen driver, played by key events pushed the way
// SDL delivers a keyboard's: a recorded game replays headless to the same last screen, beeps
// and end; and a signal or a closed window in each state of the game ends the run with status
// 0, SDL shut down, and a recording that shows the state it ended in.
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/record_mode.hpp"
#include "app/run.hpp"
#include "platform/headless/screen_text.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/sdl/window_loop.hpp"
#include "sdl/pushed_keys.hpp"
#include "support/screen_watcher.hpp"

namespace {

using platform::Pixels;
using platform::Platform;

using testing_support::push_key;

bool shows(const Pixels& pixels, const std::string& text) {
  for (const auto& row : platform::headless::screen_text(pixels)) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Where a session stands, told from the screen.
enum class Stage { title, speed_prompt, play, game_over, done };

// How a session is made to end early.
enum class Stop { none, sigint, sigterm, close_window, quit_event };

// Plays a game like a player at the keyboard: "1" on the title screen, speed 99, a turn right,
// which runs the snake into the right wall, and a key at game over. Sits between the
// game and the platform below and only watches: the values of the reads pass unchanged.
// With a stop stage, it stops the run there instead of pressing the next key.
class Player : public testing_support::ScreenWatcher {
 public:
  // The screen counts as changed at the start, so that the first read looks at it. Idle waits
  // are passed on, so that the window's game thread sleeps as it does in a player's run and the
  // recording is made of those reads.
  Player(Platform& inner, Stage stop_at, Stop stop)
      : ScreenWatcher(inner, true), stop_at_(stop_at), stop_(stop) {}

  std::uint64_t key_downs() override {
    look();
    waiting_for_key_ = true;
    return inner().key_downs();
  }
  // As the console's default has it: the count of key_downs above.
  std::uint64_t key_downs_at_start() override { return key_downs(); }
  std::int64_t time_of_day_us() override {
    look();
    now_us_ = inner().time_of_day_us();
    return now_us_;
  }
  void bell() override {
    ++bells_;
    ScreenWatcher::bell();
  }

  int bells() const { return bells_; }
  bool stopped() const { return stop_sent_; }

 private:
  void before_read() override { look(); }

  void look() {
    if (const Pixels* changed = changed_screen()) {
      const Pixels& screen = *changed;
      if (stage_ == Stage::title && shows(screen, "1. Aloita peli") &&
          !shows(screen, "Anna madon nopeus")) {
        act_or_stop([] { push_key(SDL_SCANCODE_1, SDLK_1, "1"); }, Stage::speed_prompt);
      } else if (stage_ == Stage::speed_prompt && shows(screen, "Anna madon nopeus")) {
        act_or_stop(
            [] {
              push_key(SDL_SCANCODE_9, SDLK_9, "9");
              push_key(SDL_SCANCODE_9, SDLK_9, "9");
              push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, "");
            },
            Stage::play);
      } else if (stage_ == Stage::play && shows(screen, "GAME OVER")) {
        stage_ = Stage::game_over;
        waiting_for_key_ = false;
      }
    }
    if (stage_ == Stage::play && !play_started_ && now_us_ != 0) {
      // The first clock read of the frame loop: the game is under way.
      play_started_ = true;
      play_start_us_ = now_us_;
    }
    if (stage_ == Stage::play && play_start_us_ != 0) {
      const std::int64_t played_us = now_us_ - play_start_us_;
      if (turns_ == 0 && played_us > 200'000) {
        ++turns_;
        if (stop_at_ == Stage::play) return stop_run();
        push_key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "");
      }
    }
    // The game-over screen waits for a key press: press one once the wait has begun.
    if (stage_ == Stage::game_over && waiting_for_key_) {
      act_or_stop([] { push_key(SDL_SCANCODE_SPACE, SDLK_SPACE, " "); }, Stage::done);
    }
  }

  template <typename Action>
  void act_or_stop(Action action, Stage next) {
    if (stage_ == stop_at_) {
      stop_run();
    } else {
      action();
    }
    stage_ = next;
  }

  void stop_run() {
    if (stop_sent_) return;
    stop_sent_ = true;
    switch (stop_) {
      case Stop::none:
        break;
      case Stop::sigint:
        std::raise(SIGINT);
        break;
      case Stop::sigterm:
        std::raise(SIGTERM);
        break;
      case Stop::close_window: {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
        break;
      }
      case Stop::quit_event: {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        break;
      }
    }
  }

  const Stage stop_at_;
  const Stop stop_;
  Stage stage_ = Stage::title;
  bool waiting_for_key_ = false;
  bool play_started_ = false;
  std::int64_t now_us_ = 0;
  std::int64_t play_start_us_ = 0;
  int turns_ = 0;
  int bells_ = 0;
  bool stop_sent_ = false;
};

struct Session {
  int status = -1;
  std::string err;
  std::string recording;
  Pixels last_screen{};
  int bells = 0;
  bool stopped = false;
};

// One session in the window, recorded; the player stops it at `stop_at` when `stop` says how.
Session play(Stage stop_at, Stop stop) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Session session;
  platform::record::StringSink recording;
  std::ostringstream err;
  session.status = platform::sdl::run_window(
      platform::sdl::WindowOptions{},
      [&](Platform& machine) {
        platform::record::RecordingPlatform recorder(machine, recording);
        Player player(recorder, stop_at, stop);
        const app::Outcome outcome = app::run_program(player);
        recorder.finish(outcome.status, outcome.fatal_message);
        session.last_screen = recorder.last_screen();
        session.bells = player.bells();
        session.stopped = player.stopped();
        return platform::sdl::ProgramEnd{outcome.status, outcome.fatal_message};
      },
      err);
  session.err = err.str();
  session.recording = recording.text();
  return session;
}

struct Replay {
  int status = -1;
  std::string out;
  std::string err;
  Pixels last_screen{};
};

// Whether a replay is run a second time for its last screen.
enum class LastScreen { no, yes };

// The replay through the program's entry; with LastScreen::yes, once more for its last screen.
Replay replay(const std::string& text, LastScreen screen = LastScreen::no) {
  Replay result;
  std::istringstream in(text);
  std::ostringstream out, err;
  result.status = app::run_replay(in, "session", out, err);
  result.out = out.str();
  result.err = err.str();
  const auto parsed = platform::record::parse_recording(text);
  if (screen == LastScreen::yes && parsed.recording && result.status == 0) {
    platform::record::StringSink events;
    platform::record::ReplayPlatform machine(*parsed.recording, events);
    app::run_program(machine);
    result.last_screen = machine.last_screen();
  }
  return result;
}

int count_lines(const std::string& text, const std::string& prefix) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

TEST(WindowSession, ARecordedGameReplaysHeadlessToTheSamePixelsBeepsAndEnd) {
  const Session game = play(Stage::done, Stop::none);
  ASSERT_EQ(game.status, 0) << game.err;
  EXPECT_EQ(game.err, "");
  EXPECT_EQ(SDL_WasInit(0), 0U);
  ASSERT_TRUE(shows(game.last_screen, "GAME OVER"));
  ASSERT_NE(game.recording.find("\nend exit 0 "), std::string::npos) << game.recording;
  ASSERT_GE(game.bells, 1);  // the first food
  EXPECT_EQ(count_lines(game.recording, "b "), game.bells);

  const Replay run = replay(game.recording, LastScreen::yes);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(count_lines(run.out, "beep "), game.bells);
  EXPECT_EQ(count_lines(run.out, "exit 0 "), 1) << run.out;
  EXPECT_TRUE(run.last_screen == game.last_screen) << "the replay's last screen differs";
}

struct StageCase {
  Stage stage;
  const char* marker;               // what the last screen shows in that stage
  std::vector<const char*> absent;  // and what it does not show
};

// The stage's name, for the test's name and its messages.
const char* stage_name(Stage stage) {
  static const char* const kNames[] = {"Title", "SpeedPrompt", "Play", "GameOver", "Done"};
  return kNames[static_cast<int>(stage)];
}

void PrintTo(const StageCase& c, std::ostream* out) { *out << stage_name(c.stage); }

class StoppedSession : public ::testing::TestWithParam<StageCase> {};

TEST_P(StoppedSession, SignalsAndAClosedWindowEndTheRunWithStatusZero) {
  const StageCase& c = GetParam();
  const std::pair<Stop, const char*> stops[] = {{Stop::sigint, "SIGINT"},
                                                {Stop::sigterm, "SIGTERM"},
                                                {Stop::close_window, "window closed"},
                                                {Stop::quit_event, "quit event"}};
  for (const auto& [stop, stop_name] : stops) {
    SCOPED_TRACE(stop_name);
    const Session session = play(c.stage, stop);
    ASSERT_TRUE(session.stopped) << "the stage was never reached";
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.err, "");
    EXPECT_EQ(SDL_WasInit(0), 0U) << "SDL still running: the display was not given back";
    EXPECT_NE(session.recording.find("\nend stopped 0 "), std::string::npos);
    EXPECT_TRUE(shows(session.last_screen, c.marker));
    for (const char* text : c.absent) EXPECT_FALSE(shows(session.last_screen, text)) << text;
    // The recording of the stopped run replays to the same end and the same last screen (the
    // replay compares its checksum).
    const Replay run = replay(session.recording);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count_lines(run.out, "stopped 0 "), 1) << run.out;
  }
  // The run's handlers are gone again: the test runner's own are back.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

std::string test_name(const ::testing::TestParamInfo<StageCase>& info) {
  return stage_name(info.param.stage);
}

const StageCase kStages[] = {
    {Stage::title, "1. Aloita peli", {"Anna madon nopeus"}},
    {Stage::speed_prompt, "Anna madon nopeus", {"GAME OVER"}},
    {Stage::play, "Kiemura 1.0", {"Anna madon nopeus", "GAME OVER"}},
    {Stage::game_over, "GAME OVER", {"Anna madon nopeus"}},
};
INSTANTIATE_TEST_SUITE_P(EveryStage, StoppedSession, ::testing::ValuesIn(kStages), test_name);

}  // namespace
