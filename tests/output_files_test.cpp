// What the program writes, seen through the built binary: never over a file it reads, a GIF on
// standard output without the event lines in it, no temporary file left when a signal stops an
// export, and a word about what a stopped copy in place left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_settings.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::file_contents;
using testing_support::names_in;
using testing_support::run_child;

const std::string kRecording =
    std::string(KIEMURA_TEST_DIR) + "/recordings/turn_into_the_top_wall.rec";

class OutputFiles : public ::testing::Test {
 protected:
  // A copy of the kept recording, in the test's directory.
  fs::path copy_of_recording(const std::string& name = "game.rec") const {
    fs::copy_file(kRecording, dir_ / name);
    return dir_ / name;
  }

  testing_support::ScratchDir scratch_{"kiemura_outputs"};
  const fs::path dir_ = scratch_.path();
};

// As cp refuses "are the same file": an output that is an input, by its own name or through a
// hard or a symbolic link, is refused with status 2 and the input stays as it was.
TEST_F(OutputFiles, AnOutputThatIsTheSameFileAsAnInputIsRefused) {
  const fs::path recording = copy_of_recording();
  const std::string original = file_contents(recording);
  fs::create_hard_link(recording, dir_ / "hard.gif");
  fs::create_symlink(recording, dir_ / "soft.gif");
  const std::string script_text = "wait 0.1\nshot " + (dir_ / "script").string() + "\n";
  std::ofstream(dir_ / "script") << script_text;
  fs::create_hard_link(dir_ / "script", dir_ / "script.png");
  const fs::path settings = dir_ / "config/kiemura/window";
  ASSERT_EQ(app::save_remembered(settings.string(), {800, 600, false}), "");
  const std::string settings_text = file_contents(settings);
  const std::string r = recording.string();
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
    std::string input = {};  // standard input's file, when not a pipe
  };
  std::vector<Case> cases = {
      {{"--replay", r, "--gif", r},
       "kiemura: cannot write " + r + ": it is the same file as the recording " + r + "\n"},
      {{"--replay", r, "--gif", (dir_ / "hard.gif").string()},
       "kiemura: cannot write " + (dir_ / "hard.gif").string() +
           ": it is the same file as the recording " + r + "\n"},
      {{"--replay", r, "--gif", (dir_ / "soft.gif").string()},
       "kiemura: cannot write " + (dir_ / "soft.gif").string() +
           ": it is the same file as the recording " + r + "\n"},
      {{"--script", (dir_ / "script").string()},
       "script:2: cannot write " + (dir_ / "script").string() +
           ": it is the same file as the script " + (dir_ / "script").string() + "\n"},
      {{"--script", "-"},
       "script:2: cannot write " + (dir_ / "script").string() +
           ": it is the same file as the script on standard input\n",
       (dir_ / "script.png").string()},
      {{"--replay", r, "--record", r}, "kiemura: --record is for the window, not --replay\n"},
  };
#if KIEMURA_HAVE_SDL
  cases.push_back(
      {{"--watch", r, "--record", r}, "kiemura: --watch and --record do not go together\n"});
  // The settings are written when the window closes, after the recording: over it.
  cases.push_back({{"--record", settings.string()},
                   "kiemura: cannot write " + settings.string() +
                       ": it is the same file as the window settings " + settings.string() + "\n"});
#endif
  ChildOptions options;
  options.environment = {"XDG_CONFIG_HOME=" + (dir_ / "config").string(), "DISPLAY",
                         "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {KIEMURA_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    ChildOptions with_input = options;
    with_input.input_file = c.input;
    const auto result = run_child(argv, "", with_input);
    EXPECT_EQ(result.exit_status, 2);
    // A usage error goes on with the usage.
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(file_contents(recording), original);
    EXPECT_EQ(file_contents(dir_ / "script"), script_text);
    EXPECT_EQ(file_contents(settings), settings_text);
  }
  // The same shot beside the script is written.
  std::ofstream(dir_ / "other-script") << "wait 0.1\nshot " << (dir_ / "shot.png").string() << "\n";
  EXPECT_EQ(run_child({KIEMURA_BINARY, "--script", (dir_ / "other-script").string()}).exit_status,
            0);
  EXPECT_TRUE(fs::exists(dir_ / "shot.png"));
}

// --gif /dev/stdout: the GIF alone goes to standard output, a file or a pipe, byte for byte the
// one a file gets, and the event lines go to standard error.
TEST_F(OutputFiles, AGifOnStandardOutputLeavesTheEventLinesToStandardError) {
  const auto reference =
      run_child({KIEMURA_BINARY, "--replay", kRecording, "--gif", (dir_ / "ref.gif").string()});
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  ASSERT_NE(reference.out.find("beep "), std::string::npos);
  ASSERT_NE(reference.out.find("\nexit 0 "), std::string::npos);
  const std::string gif = file_contents(dir_ / "ref.gif");
  ASSERT_EQ(gif.rfind("GIF89a", 0), 0U);

  const auto piped = run_child({KIEMURA_BINARY, "--replay", kRecording, "--gif", "/dev/stdout"});
  EXPECT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_TRUE(piped.out == gif) << "the pipe got " << piped.out.size() << " bytes";
  EXPECT_EQ(piped.err, reference.out);

  ChildOptions into_file;
  into_file.output_file = (dir_ / "standard-output.gif").string();
  const auto filed =
      run_child({KIEMURA_BINARY, "--replay", kRecording, "--gif", "/dev/stdout"}, "", into_file);
  EXPECT_EQ(filed.exit_status, 0) << filed.err;
  EXPECT_TRUE(file_contents(dir_ / "standard-output.gif") == gif);
  EXPECT_EQ(filed.err, reference.out);
}

// Waits until a file whose name ends in `suffix` is created in `directory`, through the
// inotify descriptor `changes` that watches it; false after a generous limit.
bool wait_for_created(int changes, const fs::path& directory, const std::string& suffix) {
  const auto ends_with_suffix = [&](const std::string& name) {
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    for (const auto& name : names_in(directory)) {
      if (ends_with_suffix(name)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{changes, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left.count()));
    char events[4096];
    while (read(changes, events, sizeof events) > 0) {
    }
  }
}

// A signal that stops an export removes its temporary file, as gzip does, and the older GIF
// stays. The export is held before its end by a standard output that is a full FIFO: the event
// lines cannot be written, so the run cannot end before the signal comes, whenever it comes.
TEST_F(OutputFiles, ASignalDuringAnExportRemovesItsTemporaryFileAndKeepsTheOlderGif) {
  const fs::path gif = dir_ / "game.gif";
  const fs::path events = dir_ / "events";
  ASSERT_EQ(mkfifo(events.c_str(), 0600), 0) << std::strerror(errno);
  // Read-write: the FIFO has a reader, so the program's open does not wait, and it is filled.
  const int fifo = ::open(events.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const std::string block(4096, 'x');
  while (::write(fifo, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::ofstream(gif) << "an older animation\n";
    const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(changes, 0);
    ASSERT_GE(inotify_add_watch(changes, dir_.c_str(), IN_CREATE), 0);
    ChildOptions options;
    options.output_file = events.string();
    Child exporter({KIEMURA_BINARY, "--replay", kRecording, "--gif", gif.string()}, options);
    const bool underway = wait_for_created(changes, dir_, ".part");
    close(changes);
    ASSERT_TRUE(underway) << "no temporary file";
    exporter.send_signal(signal_number);
    const auto result = exporter.finish();
    EXPECT_EQ(result.term_signal, signal_number) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"game.gif", "events"}));
    EXPECT_EQ(file_contents(gif), "an older animation\n");
  }
  ::close(fifo);
}

// What a copy in place that was stopped leaves (the target damaged, the whole new file in
// NAME.part beside it) is named by the next run that reads the file.
TEST_F(OutputFiles, TheNextRunNamesWhatAStoppedCopyInPlaceLeft) {
  const fs::path recording = copy_of_recording();
  const std::string whole = file_contents(recording);
  fs::copy_file(recording, dir_ / "game.rec.part");
  std::ofstream(recording, std::ios::app) << "the tail of an older recording\n";
  const std::string left = (dir_ / "game.rec.part").string() + " is left from a copy into " +
                           recording.string() + " that was stopped: " + recording.string() +
                           " may be damaged, and " + (dir_ / "game.rec.part").string() +
                           " holds the whole file that was being written";
  const auto replayed = run_child({KIEMURA_BINARY, "--replay", recording.string()});
  EXPECT_EQ(replayed.exit_status, 2);
  EXPECT_EQ(replayed.err.substr(0, replayed.err.find('\n') + 1), "kiemura: " + left + "\n");
  // The whole file replays.
  EXPECT_EQ(run_child({KIEMURA_BINARY, "--replay", (dir_ / "game.rec.part").string()}).exit_status,
            0);
  // So do the window settings, which are read at every start of the window.
  const fs::path settings = dir_ / "kiemura/window";
  ASSERT_EQ(app::save_remembered(settings.string(), {800, 600, false}), "");
  fs::copy_file(settings, dir_ / "kiemura/window.part");
  std::ostringstream err;
  EXPECT_EQ(app::load_remembered(settings.string(), err), (app::RememberedWindow{800, 600, false}));
  EXPECT_EQ(err.str(), "kiemura: " + (dir_ / "kiemura/window.part").string() +
                           " is left from a copy into " + settings.string() +
                           " that was stopped: " + settings.string() + " may be damaged, and " +
                           (dir_ / "kiemura/window.part").string() +
                           " holds the whole file that was being written\n");
  EXPECT_EQ(file_contents(recording).substr(0, whole.size()), whole);
}

}  // namespace
