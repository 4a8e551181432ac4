// Faults seen from outside the program, through the built binary: bad scripts must say which
// line is wrong, end with status 2 and leave no file half-written; the window must give a
// one-line reason without a display, play silently without a sound device, and end with
// status 0 on SIGINT and SIGTERM, leaving the terminal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "app/record_mode.hpp"
#include "platform/headless/screen_text.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::run_child;
using testing_support::Stream;

class ScriptFaults : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "file") << "a plain file\n"; }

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

  testing_support::ScratchDir scratch_{"kiemura_faults"};
  const fs::path dir_ = scratch_.path();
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
       "script:2: cannot write OUT/title.png: File too large\n",
       {"file", "script"},
       2000},
      {"not UTF-8", "wait 0.1\nkey 2\nwait 0.1\ntype \xFF\xFE\nshot OUT/x.png\n",
       "script:4: the line is not UTF-8\n", kNothingNew},
      {"an overlong UTF-8 form", "# \xC0\xAF\n", "script:1: the line is not UTF-8\n", kNothingNew},
      {"a UTF-16 surrogate in UTF-8", "wait 0\n# \xED\xA0\x80\n",
       "script:2: the line is not UTF-8\n", kNothingNew},
      {"shot into a full device", "wait 0.1\nshot /dev/full\n",
       "script:2: cannot write /dev/full: No space left on device\n", kNothingNew},
      {"shot onto a directory", "wait 0.1\nshot OUT\n",
       "script:2: cannot write OUT: Is a directory\n", kNothingNew},
      {"terminal escapes in a path", "wait 0.1\nshot OUT/\x1B]2;pwned\x07/x.png\n",
       "script:2: cannot write OUT/\\x1B]2;pwned\\x07/x.png: No such file or directory\n",
       kNothingNew},
      {"a line too long", "wait 0.1\ntype " + std::string(70'000, 'a') + "\n",
       "script:2: the line is longer than 65536 bytes\n", kNothingNew},
      {"a long bad word", "key " + std::string(100, 'b') + "\n",
       "script:1: unknown key name '" + std::string(60, 'b') + "...'\n", kNothingNew},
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
  struct Case {
    std::string path;
    std::string message;  // in the one line on standard error
  };
  const Case cases[] = {
      {(dir_ / "missing").string(), "cannot open script"},
      {dir_.string(), "script:1: cannot read the script"},
      // One endless line, refused as soon as it is longer than a line may be.
      {"/dev/zero", "script:1: the line is longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = run_child({KIEMURA_BINARY, "--script", c.path});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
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

// A shot follows symbolic links and writes the file they name, the links staying links; an
// older file keeps its mode; a name as long as a file name can be works; nothing temporary stays.
TEST_F(ScriptFaults, AShotWritesThroughLinksAndKeepsTheModeOfTheFileItReplaces) {
  std::ofstream(dir_ / "real.png") << "an older picture\n";
  fs::permissions(dir_ / "real.png", fs::perms(0640));
  fs::create_symlink("real.png", dir_ / "link");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("sub/new.png", dir_ / "dangling");
  const std::string longest(255, 'n');
  const auto result =
      run_child({KIEMURA_BINARY, "--script",
                 write_script(in_dir("wait 0.1\nshot OUT/link\nshot OUT/dangling\nshot OUT/" +
                                     longest + "\n"))});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_TRUE(is_complete_png(dir_ / "real.png"));
  EXPECT_EQ(fs::status(dir_ / "real.png").permissions(), fs::perms(0640));
  EXPECT_TRUE(is_complete_png(dir_ / "sub" / "new.png"));
  EXPECT_TRUE(is_complete_png(dir_ / longest));
  EXPECT_EQ(files_left(), (std::set<std::string>{"file", "script", "real.png", "link", "sub",
                                                 "dangling", longest}));
  EXPECT_EQ(fs::directory_iterator(dir_ / "sub")->path().filename(), "new.png");
}

// What is not a regular file is written directly, never replaced: a FIFO, standard output.
TEST_F(ScriptFaults, AShotIntoAFifoOrStandardOutputWritesThemDirectly) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, so that neither side waits for the other to open it.
  const int reading = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reading, 0);
  std::atomic<bool> ended{false};
  std::string through_fifo;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      pollfd ready{reading, POLLIN, 0};
      const bool readable = ::poll(&ready, 1, 50) > 0;
      const ssize_t n = readable ? ::read(reading, buffer, sizeof buffer) : 0;
      if (n > 0) {
        through_fifo.append(buffer, static_cast<std::size_t>(n));
      } else if (ended.load()) {
        break;
      }
    }
  });
  const auto into_fifo =
      run_child({KIEMURA_BINARY, "--script", write_script(in_dir("wait 0.1\nshot OUT/fifo\n"))});
  ended.store(true);
  reader.join();
  ::close(reading);
  EXPECT_EQ(into_fifo.exit_status, 0);
  EXPECT_EQ(into_fifo.err, "");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(through_fifo.rfind("\x89PNG\r\n\x1A\n", 0), 0U);

  const auto into_output = run_child(
      {KIEMURA_BINARY, "--script", write_script("wait 0.1\nshot /dev/stdout\nwait 0.1\n")});
  EXPECT_EQ(into_output.exit_status, 0);
  EXPECT_EQ(into_output.err, "");
  EXPECT_EQ(into_output.out.rfind("\x89PNG\r\n\x1A\n", 0), 0U);
  // The whole picture, then the script's own event.
  EXPECT_NE(into_output.out.find(std::string("IEND\xAE\x42\x60\x82") + "running "),
            std::string::npos);
}

// Events that cannot be written make the run fail, as it does for GNU tools: a full device, or
// standard output closed.
TEST_F(ScriptFaults, AStandardOutputThatCannotBeWrittenEndsWithStatusTwo) {
  std::ifstream in(std::string(KIEMURA_TEST_DIR) + "/recordings/turn_into_the_top_wall.rec",
                   std::ios::binary);
  const std::string recording = (dir_ / "game.rec").string();
  std::ofstream(recording, std::ios::binary) << in.rdbuf();
  const std::string script = write_script("wait 0.1\ntext\nkey 3\nwait 0.1\n");
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{KIEMURA_BINARY, "--script", script},
        {KIEMURA_BINARY, "--replay", recording}}) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(argv[1] + (closed ? " with standard output closed" : " into /dev/full"));
      ChildOptions options;
      options.output_file = closed ? "" : "/dev/full";
      options.output_closed = closed;
      const auto result = run_child(argv, "", options);
      EXPECT_EQ(result.exit_status, 2);
      EXPECT_EQ(result.err, std::string("kiemura: cannot write standard output: ") +
                                (closed ? "Bad file descriptor" : "No space left on device") +
                                "\n");
    }
  }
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
  // The lines after a first line, each sync line and the end lines given their checks.
  const auto with_check = [](const std::string& lines) {
    std::string text = "kiemura-recording 2\n";
    std::istringstream in(lines);
    char crc[9];
    for (std::string line; std::getline(in, line);) {
      if (line.size() > 3 && line.compare(line.size() - 3, 3, "CRC") == 0) {
        std::snprintf(crc, sizeof crc, "%08x", platform::record::crc32(text));
        line = line.substr(0, line.size() - 3) + crc;
      }
      text += line + "\n";
    }
    text += "screen 00000000\n";
    std::snprintf(crc, sizeof crc, "%08x", platform::record::crc32(text));
    return text + "check " + crc + "\n";
  };
  const auto with_crlf = [](const std::string& text) {
    std::string converted;
    for (const char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
  };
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
      {"the older version", "kiemura-recording 1\n" + good.substr(good.find('\n') + 1),
       ":1: recording version '1' is not the version this program reads (2)"},
      {"lines ended in CR LF", with_crlf(good),
       ":1: the lines end in CR LF (converted as text?); a recording's lines end in LF alone"},
      {"a terminal escape", "kiemura-recording 2\n\x1B]2;pwned\x07\n",
       ":2: unknown line '\\x1B]2;pwned\\x07'"},
      // Forgeries, with checks that match: what no run of the program can have written.
      {"more reads than a run can make", with_check("end exit 0 18446744073709551615\n"),
       ":2: more reads since the last sync line than a recording has"},
      {"more reads between sync lines than a run can make",
       with_check("sync 16777216 CRC\nt 33554433 0\nend exit 0 33554433\n"),
       ":3: more reads since the last sync line than a recording has"},
      {"an exit status the program never gives", with_check("end exit 255 0\n"),
       ":2: an exit status the program never ends with"},
      {"a key-down count that goes back", with_check("d 5 2\nd 9 1\nend exit 0 10\n"),
       ":3: the key-down count does not rise"},
      {"a sync line with a check that does not match", "kiemura-recording 2\nsync 5 00000000\n",
       ":2: the check does not match: the recording is damaged"},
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

// A failure that nothing else catches (here memory running out while a replay reads a huge
// file) ends every mode the same way: one line, status 1, never an abort.
TEST_F(ScriptFaults, AnUnexpectedFailureOfAReplayIsReportedInOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
  const fs::path huge = dir_ / "huge.rec";
  std::ofstream(huge).close();
  fs::resize_file(huge, 200LL * 1024 * 1024);  // sparse: no disk space taken
  ChildOptions options;
  options.address_space_limit = 100L * 1024 * 1024;
  const auto result = run_child({KIEMURA_BINARY, "--replay", huge.string()}, "", options);
  EXPECT_EQ(result.term_signal, 0) << "killed by a signal";
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "kiemura: std::bad_alloc\n");
#endif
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
  for (const auto& row : platform::headless::screen_text(pixels)) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Without a sound device the window says so once and plays on; SIGINT, SIGTERM and SIGHUP at
// the title screen then end it with status 0, the terminal as it was and a whole recording of
// the run. The missing sound device's line is the sign to wait for: it comes once the window is
// up and the stop signals are caught. A stop takes effect at the game's next keyboard or clock
// read, and the first one comes after the title screen is drawn, so the signal may come at any
// moment after that line; the replayed screen shows that the title screen was drawn.
TEST_F(ScriptFaults, WithoutSoundTheGamePlaysSilentlyAndSignalsEndItWithStatusZero) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const fs::path recording = dir_ / "game.rec";
    ChildOptions options;
    options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-device",
                           "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    options.terminal_input = true;
    Child child({KIEMURA_BINARY, "--record", recording.string()}, options);
    ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
        << child.err();
    child.send_signal(signal_number);
    const auto result = child.finish();
    EXPECT_EQ(result.term_signal, 0) << "killed by the signal";
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("kiemura: no sound, playing silently: ", 0), 0U) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_TRUE(child.terminal_unchanged());
    EXPECT_EQ(files_left(), (std::set<std::string>{"config", "file", "game.rec"}));
    EXPECT_TRUE(shows(replayed_screen(recording), "1. Aloita peli"));
    fs::remove(recording);
  }
}

// The window with a recording, on the offscreen driver and without sound.
ChildOptions offscreen_window() {
  ChildOptions options;
  options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-device"};
  return options;
}

// The reads of a replay's last line ("exit 0 READS", "cut READS").
std::uint64_t replayed_reads(const std::string& out) {
  const auto space = out.rfind(' ', out.size() - 2);
  return space == std::string::npos ? 0 : std::stoull(out.substr(space + 1));
}

// Killed outright, the recorder leaves its temporary file, FILE.XXXXXX.part: a cut recording
// that replays up to its last sync line, no more than a second before the end.
TEST_F(ScriptFaults, AKilledRecorderLeavesACutRecordingThatReplays) {
  const fs::path recording = dir_ / "game.rec";
  Child child({KIEMURA_BINARY, "--record", recording.string()}, offscreen_window());
  ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << child.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  child.send_signal(SIGKILL);
  EXPECT_EQ(child.finish().term_signal, SIGKILL);
  const auto left = files_left();
  ASSERT_EQ(left.size(), 2U);
  const std::string cut = *std::find_if(left.begin(), left.end(),
                                        [](const std::string& name) { return name != "file"; });
  EXPECT_EQ(cut.size(), std::string("game.rec.XXXXXX.part").size()) << cut;
  EXPECT_EQ(cut.rfind("game.rec.", 0), 0U) << cut;
  const auto replay = run_child({KIEMURA_BINARY, "--replay", (dir_ / cut).string()});
  EXPECT_EQ(replay.exit_status, 0) << replay.err;
  EXPECT_EQ(replay.out.rfind("cut ", 0), 0U) << replay.out;
  EXPECT_GT(replayed_reads(replay.out), 0U);
  EXPECT_NE(replay.err.find(": the recording is cut after read "), std::string::npos);
}

// A path that cannot take a recording is refused before the window opens: no display is
// needed to find out.
TEST_F(ScriptFaults, ARecordingPathThatCannotBeWrittenIsRefusedBeforeTheWindowOpens) {
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir_.string(), "kiemura: cannot write OUT: Is a directory\n"},
      {(dir_ / "missing" / "game.rec").string(),
       "kiemura: cannot write OUT/missing/game.rec: No such file or directory\n"},
      {"", "kiemura: --record needs a file name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ChildOptions options;
    options.environment = kNoDisplay;
    const auto result = run_child({KIEMURA_BINARY, "--record", c.path}, "", options);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), in_dir(c.message));
    EXPECT_EQ(files_left(), (std::set<std::string>{"file"}));
  }
}

// A recording that fills the disk says so at once, with the reason; the game plays on, and what
// was written before is kept, a cut recording.
TEST_F(ScriptFaults, ARecordingThatFillsTheDiskIsReportedAtOnceAndKept) {
  const fs::path recording = dir_ / "game.rec";
  ChildOptions options = offscreen_window();
  options.file_size_limit = 60;  // the first line and the first sync line, not the second
  Child child({KIEMURA_BINARY, "--record", recording.string()}, options);
  ASSERT_TRUE(child.wait_for_output("File too large", std::chrono::seconds(20), Stream::errors))
      << child.err();
  child.send_signal(SIGTERM);
  const auto result = child.finish();
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("\nkiemura: cannot write " + recording.string() +
                            ": File too large; playing on, the recording keeps what was written "
                            "before\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(files_left(), (std::set<std::string>{"file", "game.rec"}));
  const auto replay = run_child({KIEMURA_BINARY, "--replay", recording.string()});
  EXPECT_EQ(replay.exit_status, 0) << replay.err;
  EXPECT_EQ(replay.out.rfind("cut ", 0), 0U) << replay.out;
}

// Standard error closed, or a pipe that nobody reads: the "no sound" notice neither lands in
// the recording nor ends the program with SIGPIPE.
TEST_F(ScriptFaults, AClosedOrBrokenStandardErrorLeavesTheRecordingWhole) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "a broken pipe");
    const fs::path recording = dir_ / "game.rec";
    ChildOptions options = offscreen_window();
    options.errors_closed = closed;
    options.errors_to_broken_pipe = !closed;
    Child child({KIEMURA_BINARY, "--record", recording.string()}, options);
    // Nothing on standard error tells when the window is up; the replay shows it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    child.send_signal(SIGTERM);
    const auto result = child.finish();
    EXPECT_EQ(result.term_signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(files_left(), (std::set<std::string>{"file", "game.rec"}));
    EXPECT_TRUE(shows(replayed_screen(recording), "1. Aloita peli"));
    fs::remove(recording);
  }
}

// Two recorders with one path: each has a temporary file of its own, and the one that ends last
// leaves a whole recording.
TEST_F(ScriptFaults, TwoRecordersOfOnePathLeaveOneWholeRecording) {
  const fs::path recording = dir_ / "game.rec";
  Child first({KIEMURA_BINARY, "--record", recording.string()}, offscreen_window());
  Child second({KIEMURA_BINARY, "--record", recording.string()}, offscreen_window());
  for (Child* child : {&first, &second}) {
    ASSERT_TRUE(child->wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
        << child->err();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (Child* child : {&first, &second}) {
    child->send_signal(SIGTERM);
    const auto result = child->finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;  // "no sound" only
  }
  EXPECT_EQ(files_left(), (std::set<std::string>{"file", "game.rec"}));
  EXPECT_TRUE(shows(replayed_screen(recording), "1. Aloita peli"));
}

// The X server going away ends the run as a closed window does, with one line and status 1,
// the recording finished.
TEST_F(ScriptFaults, ALostDisplayEndsTheRunWithOneLineAndAWholeRecording) {
  const std::string xvfb = "/usr/bin/Xvfb";
  if (!fs::exists(xvfb)) GTEST_SKIP() << "no Xvfb";
  Child server({xvfb, "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.wait_for_output("\n", std::chrono::seconds(20))) << server.err();
  const std::string display = ":" + server.out().substr(0, server.out().find('\n'));
  const fs::path recording = dir_ / "game.rec";
  ChildOptions options;
  options.environment = {"DISPLAY=" + display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                         "SDL_AUDIODRIVER=no-such-device",
                         "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                             std::string(KIEMURA_TEST_DIR) + "/support/lost_display.supp"};
  Child child({KIEMURA_BINARY, "--record", recording.string()}, options);
  ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << child.err();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  server.send_signal(SIGKILL);
  const auto result = child.finish();
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  const auto first_line = result.err.find('\n') + 1;
  EXPECT_EQ(result.err.substr(first_line), "kiemura: the connection to the display was lost\n");
  EXPECT_EQ(files_left(), (std::set<std::string>{"file", "game.rec"}));
  EXPECT_TRUE(shows(replayed_screen(recording), "1. Aloita peli"));
}

#endif

}  // namespace
