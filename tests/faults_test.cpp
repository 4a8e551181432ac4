// Faults seen from outside the program, through the built binary: bad scripts must say which
// line is wrong, end with status 2 and leave no file half-written; the window must give a
// one-line reason without a display, play silently without a sound device, and end with
// status 0 on SIGINT and SIGTERM, leaving the terminal as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/record_mode.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/screen_text.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::run_child;

class ScriptFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory for each test and process: builds may run their tests at the same time.
    dir_ = fs::temp_directory_path() /
           ("kiemura_faults_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "a plain file\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The script with every "OUT" replaced by the test's directory.
  std::string in_dir(std::string text) const {
    for (auto at = text.find("OUT"); at != std::string::npos; at = text.find("OUT", at)) {
      text.replace(at, 3, dir_.string());
    }
    return text;
  }

  std::set<std::string> files_left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string write_script(const std::string& text) const {
    const auto path = dir_ / "script";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir_;
};

bool is_complete_png(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  static const std::string kSignature = "\x89PNG\r\n\x1A\n";
  static const std::string kEnd{"\0\0\0\0IEND\xAE\x42\x60\x82", 12};
  return bytes.size() > kSignature.size() + kEnd.size() && bytes.rfind(kSignature, 0) == 0 &&
         bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

TEST_F(ScriptFaults, BadScriptsNameTheLineEndWithStatusTwoAndLeaveNoPartialFile) {
  struct Case {
    const char* what;
    std::string script;
    std::string message;          // on standard error, OUT standing for the directory
    std::set<std::string> files;  // what the directory holds afterwards
    long file_size_limit = -1;
  };
  const std::set<std::string> kNothingNew = {"file", "script"};
  const Case cases[] = {
      {"truncated before a shot", "wait 0.1\nkey 2\nwait 0.1\nshot OUT/help.png",
       "script:4: the last line has no end of line: the script looks truncated\n", kNothingNew},
      {"truncated inside a character", "wait 0.1\ntype 1\xC3",
       "script:2: the last line has no end of line: the script looks truncated\n", kNothingNew},
      {"bad line after a good shot",
       "wait 0.1\nshot OUT/title.png\nwait 0.1\nshoot OUT/x.png\n",
       "script:4: unknown command 'shoot'\n",
       {"file", "script", "title.png"}},
      {"shot under a plain file", "wait 0.1\nshot OUT/file/x.png\n",
       "script:2: cannot write OUT/file/x.png: Not a directory\n", kNothingNew},
      {"shot onto a full disk",
       "wait 0.1\nshot OUT/title.png\n",
       "script:2: cannot write OUT/title.png\n",
       {"file", "script"},
       2000},
      {"not UTF-8", "wait 0.1\nkey 2\nwait 0.1\ntype \xFF\xFE\nshot OUT/x.png\n",
       "script:4: the line is not UTF-8\n", kNothingNew},
      {"an overlong UTF-8 form", "# \xC0\xAF\n", "script:1: the line is not UTF-8\n", kNothingNew},
      {"a UTF-16 surrogate in UTF-8", "wait 0\n# \xED\xA0\x80\n",
       "script:2: the line is not UTF-8\n", kNothingNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : files_left()) {
      if (name != "file") fs::remove_all(dir_ / name);
    }
    ChildOptions options;
    options.file_size_limit = c.file_size_limit;
    const auto result =
        run_child({KIEMURA_BINARY, "--script", write_script(in_dir(c.script))}, "", options);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, in_dir(c.message));
    EXPECT_EQ(result.out, "");  // no event, and no "exit" or "running" as if all went well
    EXPECT_EQ(files_left(), c.files);
    if (c.files.count("title.png") != 0) {
      EXPECT_TRUE(is_complete_png(dir_ / "title.png"));
    }
  }
}

TEST_F(ScriptFaults, ScriptsThatCannotBeReadEndWithStatusTwo) {
  for (const std::string& path : {(dir_ / "missing").string(), dir_.string()}) {
    SCOPED_TRACE(path);
    const auto result = run_child({KIEMURA_BINARY, "--script", path});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    // One line that says what is wrong with the script.
    EXPECT_NE(result.err.find("script"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST_F(ScriptFaults, TheSameScriptsFromStandardInputFailTheSameWay) {
  const auto result = run_child({KIEMURA_BINARY, "--script", "-"},
                                in_dir("wait 0.1\nshot OUT/title.png\nwait 0.1\nshot OUT/x"));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "script:4: the last line has no end of line: the script looks truncated\n");
  EXPECT_EQ(files_left(), (std::set<std::string>{"file", "title.png"}));
  EXPECT_TRUE(is_complete_png(dir_ / "title.png"));
}

TEST_F(ScriptFaults, RecordingsThatCannotBeReplayedAreRefusedWithStatusTwo) {
  std::ifstream in(std::string(KIEMURA_TEST_DIR) + "/recordings/turn_into_the_top_wall.rec",
                   std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(good.size(), 100U);
  const auto lines_before = [&good](std::size_t at) {
    return std::to_string(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n') + 1);
  };
  const auto half = good.find('\n', good.size() / 2) + 1;
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after the file name
  };
  const Case cases[] = {
      {"cut in half", good.substr(0, half),
       ":" + lines_before(half) + ": the recording ends before its check line: it looks truncated"},
      {"cut inside its last line", good.substr(0, good.size() - 3),
       ":" + lines_before(good.size() - 3) +
           ": the last line has no end of line: the recording looks truncated"},
      {"a script instead", "wait 0.1\nkey 3\n", ":1: not a recording of kiemura"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir_ / "game.rec").string();
    std::ofstream(path, std::ios::binary) << c.text;
    const auto result = run_child({KIEMURA_BINARY, "--replay", path});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");  // nothing was replayed
    EXPECT_EQ(result.err, path + c.message + "\n");
  }
  const auto missing = run_child({KIEMURA_BINARY, "--replay", (dir_ / "missing.rec").string()});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err.rfind("kiemura: cannot open recording ", 0), 0U) << missing.err;
}

#if KIEMURA_HAVE_SDL

using testing_support::Child;

// The environment of a desktop without any display.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

TEST_F(ScriptFaults, WithoutADisplayTheWindowGivesOneLineAndStatusOne) {
  const std::string recording = (dir_ / "game.rec").string();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--fullscreen", "--mute"}, {"--record", recording}}) {
    SCOPED_TRACE(options.empty() ? "no options" : options[0]);
    std::vector<std::string> argv = {KIEMURA_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    ChildOptions child_options;
    child_options.environment = kNoDisplay;
    child_options.environment.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    const auto result = run_child(argv, "", child_options);
    EXPECT_EQ(result.term_signal, 0) << "killed by a signal";
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("kiemura: cannot open the window: ", 0), 0U) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(files_left(), (std::set<std::string>{"file"}));  // no recording, whole or part
  }
}

// The last screen of a recording, as the replay sees it.
platform::Pixels replayed_screen(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto parsed = platform::record::parse_recording(text);
  if (!parsed.recording) {
    ADD_FAILURE() << path << ":" << parsed.line << ": " << parsed.error;
    return {};
  }
  std::ostringstream events;
  platform::record::ReplayPlatform machine(*parsed.recording, events);
  const app::Outcome outcome = app::run_program(machine);
  EXPECT_EQ(machine.compare_end(outcome.status, outcome.fatal_message), "");
  return machine.last_screen();
}

bool shows(const platform::Pixels& pixels, const std::string& text) {
  for (const auto& row : platform::screen_text(pixels)) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Without a sound device the window says so once and plays on; SIGINT and SIGTERM at the
// title screen then end it with status 0, the terminal as it was and a whole recording of the
// run. The missing sound device also tells when the window is up: its line comes after that.
TEST_F(ScriptFaults, WithoutSoundTheGamePlaysSilentlyAndSignalsEndItWithStatusZero) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    const fs::path recording = dir_ / "game.rec";
    ChildOptions options;
    options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-device",
                           "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    options.terminal_input = true;
    Child child({KIEMURA_BINARY, "--record", recording.string()}, options);
    ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), /*errors=*/true))
        << child.err();
    // Ample time for the game thread to draw the title screen and poll its keys, even on a
    // loaded machine under a sanitizer; the replayed screen below shows that it did.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    child.send_signal(signal_number);
    const auto result = child.finish();
    EXPECT_EQ(result.term_signal, 0) << "killed by the signal";
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("kiemura: no sound, playing silently: ", 0), 0U) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_TRUE(child.terminal_unchanged());
    ASSERT_TRUE(fs::exists(recording));
    EXPECT_FALSE(fs::exists(recording.string() + ".part"));
    EXPECT_TRUE(shows(replayed_screen(recording), "1. Aloita peli"));
    fs::remove(recording);
  }
}

#endif

}  // namespace
