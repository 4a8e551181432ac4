// Watching a recording in the window, under an X server of the test's own (xvfb-run): the
// title bar says what is watched, paused and four times as fast; the last picture stands, the
// same as the replay's last screen, until a key; Esc and a closed window stop; a replay that
// goes differently says so in the title and on standard error with status 2; a refused
// recording gets the messages of --replay. Without a session bus the program starts none; with
// the user's bus it still connects there. The test waits for the program's own signs: the
// window's title, read through X's property events, its messages, and its connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "support/process.hpp"
#include "support/recording_text.hpp"
#include "support/scratch_dir.hpp"
#include "x_screen.hpp"

namespace {

using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::Stream;
using testing_support::XScreen;
using namespace std::chrono_literals;

const std::string kRecording =
    std::string(KIEMURA_TEST_DIR) + "/recordings/turn_into_the_top_wall.rec";
const std::string kName = "turn_into_the_top_wall.rec";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Watching : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(display_.open());
  }

  // The program watching `recording`, with a home of its own, silent, at 640x480; `session`:
  // the environment's settings of the session bus (none at all by default).
  std::unique_ptr<Child> watch(const std::string& recording,
                               std::vector<std::string> session = {
                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null"}) {
    ChildOptions options;
    options.environment = {"HOME=" + scratch_.path().string(),
                           "XDG_CONFIG_HOME=" + (scratch_.path() / "config").string()};
    options.environment.insert(options.environment.end(), session.begin(), session.end());
    return std::make_unique<Child>(
        std::vector<std::string>{KIEMURA_BINARY, "--watch", recording, "--mute", "--scale", "1"},
        options);
  }

  // Keys typed at the program's window as a player types them: xdotool's key names, separated
  // by spaces, one after the other.
  void type(const std::string& keys) {
    testing_support::type_keys(KIEMURA_XDOTOOL, display_.window_id(), keys);
  }

  std::string recording_file(const std::string& name, const std::string& text) {
    const auto path = scratch_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  testing_support::ScratchDir scratch_{"kiemura_watching"};
  XScreen display_;
};

// The last screen of the recording, as the headless replay has it.
std::vector<int> replayed_last_screen(const std::string& text) {
  const auto parsed = platform::record::parse_recording(text);
  platform::record::StringSink events;
  platform::record::ReplayPlatform machine(*parsed.recording, events);
  app::run_program(machine);
  return {machine.last_screen().begin(), machine.last_screen().end()};
}

TEST_F(Watching, ToTheEndFourTimesAsFastThenTheLastPictureStandsUntilAKey) {
  const auto child = watch(kRecording);
  ASSERT_EQ(display_.wait_for_title("Kiemura: watching"), "Kiemura: watching " + kName)
      << child->err();
  const auto start = std::chrono::steady_clock::now();
  type("Right");
  EXPECT_EQ(display_.wait_for_title("Kiemura: watching " + kName + " ("),
            "Kiemura: watching " + kName + " (4\u00D7 as fast)");
  ASSERT_EQ(display_.wait_for_title("Kiemura: " + kName + " is over"),
            "Kiemura: " + kName + " is over; press a key")
      << child->err();
  // The game took its recorded time, at four times the pace (and not the moment that
  // replaying it takes).
  const auto watched = std::chrono::steady_clock::now() - start;
  const auto span = testing_support::clock_span(read_file(kRecording));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(watched).count(),
            (span.second - span.first) / 4);
  // The window shows what the replay ends with, pixel for pixel.
  const std::vector<int> picture = display_.picture();
  EXPECT_TRUE(picture == replayed_last_screen(read_file(kRecording)))
      << "the last picture is not the replay's last screen";
  type("space");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(Watching, SpacePausesAndResumesAndEscStops) {
  const auto child = watch(kRecording);
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  type("space");
  EXPECT_EQ(display_.wait_for_title("Kiemura: watching " + kName + " ("),
            "Kiemura: watching " + kName + " (paused)");
  type("space");
  EXPECT_EQ(display_.wait_for_exact_title("Kiemura: watching " + kName),
            "Kiemura: watching " + kName);
  // Esc stops then: the → typed right after it is never taken, and the window goes.
  type("Escape Right");
  EXPECT_EQ(
      display_.wait_for_title("Kiemura: watching " + kName + " (", 30000ms, XScreen::Gone::stop),
      "");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(Watching, AClosedWindowStops) {
  const auto child = watch(kRecording);
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  display_.close_window();
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(Watching, AReplayThatGoesDifferentlySaysWhereInTheTitleAndOnStandardError) {
  // Another turn during play: the snake meets the wall elsewhere.
  std::string text = read_file(kRecording);
  const auto turn = text.find("k 716 e0 4d");
  ASSERT_NE(turn, std::string::npos);
  text.replace(turn, 11, "k 716 e0 4b");
  const std::string path = recording_file("other.rec", testing_support::with_fresh_checksums(text));
  const auto child = watch(path);
  ASSERT_TRUE(child->wait_for_output("the replay went differently from the recording", 30000ms,
                                     Stream::errors))
      << child->err();
  EXPECT_NE(display_.wait_for_title("Kiemura: other.rec went differently"), "");
  type("space");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 2);
  // The one line that --replay gives, line feed and all.
  const auto replayed = testing_support::run_child({KIEMURA_BINARY, "--replay", path});
  EXPECT_EQ(replayed.exit_status, 2);
  EXPECT_EQ(result.err.rfind(path + ": the replay went differently from the recording", 0), 0U)
      << result.err;
  EXPECT_EQ(result.err, replayed.err);
}

// With no session bus, named or at $XDG_RUNTIME_DIR/bus, libdbus would run `dbus-launch
// --autolaunch` from PATH, and where dbus-x11 is installed that daemon outlives the game. A
// dbus-launch of the test's own, first in PATH, notes each run.
TEST_F(Watching, WithoutASessionBusNoneIsLaunched) {
  const auto bin = scratch_.path() / "bin";
  std::filesystem::create_directory(bin);
  const auto launched = scratch_.path() / "dbus-launch-ran";
  std::ofstream(bin / "dbus-launch")
      << "#!/bin/sh\necho \"$*\" >> '" << launched.string() << "'\nexit 1\n";
  std::filesystem::permissions(bin / "dbus-launch", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const auto child = watch(kRecording, {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                        "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin")});
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  display_.close_window();
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(launched)) << "dbus-launch ran: " << read_file(launched);
}

// The user's bus at $XDG_RUNTIME_DIR/bus, with no address named: the program still connects to
// it (SDL asks the screensaver there to stay off). The test's socket takes the connection and
// closes it, which libdbus takes as no bus at once.
TEST_F(Watching, TheUsersBusIsStillUsed) {
  const auto runtime = scratch_.path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(bus, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string bus_path = (runtime / "bus").string();
  ASSERT_LT(bus_path.size(), sizeof address.sun_path);
  std::copy(bus_path.begin(), bus_path.end(), address.sun_path);
  ASSERT_EQ(bind(bus, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(bus, 4), 0);
  const auto child =
      watch(kRecording, {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtime.string()});
  pollfd waiting{bus, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 30000), 1) << "no connection to the user's bus; " << child->err();
  const int connection = accept4(bus, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_GE(connection, 0);
  if (connection >= 0) close(connection);
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  display_.close_window();
  EXPECT_EQ(child->finish().exit_status, 0);
  close(bus);
}

TEST_F(Watching, ARefusedRecordingGetsTheMessagesOfReplayAndNoWindow) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // after the file name, where the case is about the message
  };
  const Case cases[] = {
      {"not_a_recording.rec", "hello\n", ""},
      {"empty.rec", "", ""},
      {"crlf.rec", "kiemura-recording 2\r\nt 1 43200000000\r\n", ""},
      {"other_version.rec", "kiemura-recording 3\n", ""},
      {"the_program.rec", read_file(KIEMURA_BINARY), ":1: not a recording of kiemura\n"},
      {"picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16),
       ":1: not a recording of kiemura\n"},
  };
  for (const Case& c : cases) {
    const std::string path = recording_file(c.name, c.text);
    const auto replayed = testing_support::run_child({KIEMURA_BINARY, "--replay", path});
    const auto watched = watch(path)->finish();
    EXPECT_EQ(watched.exit_status, 2) << c.name;
    EXPECT_EQ(watched.err, replayed.err) << c.name;
    EXPECT_EQ(replayed.exit_status, 2) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(watched.err, path + c.message);
    }
  }
  const auto missing = watch((scratch_.path() / "missing.rec").string())->finish();
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("cannot open recording"), std::string::npos) << missing.err;
}

}  // namespace
