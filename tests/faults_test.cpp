// Faults seen from outside the program, through the built binary: bad scripts must say which
// line is wrong, end with status 2 and leave no file half-written; the window must give a
// one-line reason without a display, play silently without a sound device, and end with
// status 0 on SIGINT and SIGTERM, leaving the terminal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/record_mode.hpp"
#include "platform/headless/screen_text.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/waiting.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildOptions;
using testing_support::run_child;
using testing_support::Stream;

// True when `text` holds a whole sync line after read 0 that starts at `from` or later.
bool synced_after(const std::string& text, std::string::size_type from) {
  for (auto sync = text.find("\nsync ", from); sync != std::string::npos;
       sync = text.find("\nsync ", sync + 1)) {
    if (text.find('\n', sync + 1) != std::string::npos && text.compare(sync, 8, "\nsync 0 ") != 0) {
      return true;
    }
  }
  return false;
}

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

  // Waits until `done()` holds, looked at again at each change in the directory (something made,
  // written or moved there); false after a generous limit.
  bool wait_for(const std::function<bool()>& done) {
    const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes < 0 ||
        inotify_add_watch(changes, dir_.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0) {
      ADD_FAILURE() << "inotify: " << std::strerror(errno);
      if (changes >= 0) close(changes);
      return false;
    }
    const bool met = testing_support::until_done(done, [changes](std::chrono::milliseconds left) {
      pollfd wait{changes, POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left.count()));
      char events[4096];
      while (read(changes, events, sizeof events) > 0) {
      }
    });
    close(changes);
    return met;
  }

  // The texts of the recordings being written in the directory (FILE.XXXXXX.part).
  std::vector<std::string> recordings_being_written() const {
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() != ".part") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
  }

  // Waits until `count` recordings being written in the directory each hold a sync line after
  // some reads: the recorder's sign that the title screen is drawn and waits for a key.
  bool wait_for_synced_recordings(std::size_t count) {
    return wait_for([this, count] {
      const auto texts = recordings_being_written();
      return static_cast<std::size_t>(std::count_if(
                 texts.begin(), texts.end(),
                 [](const std::string& text) { return synced_after(text, 0); })) >= count;
    });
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
  // A recording with sync lines, which may be cut anywhere after its first one.
  std::ifstream synced_in(
      std::string(KIEMURA_TEST_DIR) + "/recordings/window_game_into_the_right_wall.rec",
      std::ios::binary);
  const std::string synced{std::istreambuf_iterator<char>(synced_in),
                           std::istreambuf_iterator<char>()};
  ASSERT_NE(synced.find("\nsync "), std::string::npos);
  const std::string after_synced =
      ":" + std::to_string(std::count(synced.begin(), synced.end(), '\n') + 1) +
      ": more lines after the check line";
  // Files that are no recording at all: the program itself, a picture, random bytes.
  std::ifstream program_in(KIEMURA_BINARY, std::ios::binary);
  const std::string program{std::istreambuf_iterator<char>(program_in),
                            std::istreambuf_iterator<char>()};
  ASSERT_GT(program.size(), 1000U);
  static constexpr char kPngStart[] =
      "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";
  const std::string png(kPngStart, sizeof kPngStart - 1);
  std::mt19937 random_engine(26);
  std::string random_bytes(4096, '\0');
  for (char& byte : random_bytes) byte = static_cast<char>(random_engine() & 0xFF);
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
      {"the program itself", program, ":1: not a recording of kiemura"},
      {"a PNG picture", png, ":1: not a recording of kiemura"},
      {"random bytes", random_bytes, ":1: not a recording of kiemura"},
      {"a first line too long for a recording", std::string(300, 'x') + "\n",
       ":1: not a recording of kiemura"},
      {"bytes after the check line", synced + "junk\n", after_synced},
      {"bytes after the check line without an end of line", synced + "junk", after_synced},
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
       with_check("sync 1000 CRC\nt 3049 0\nend exit 0 3049\n"),
       ":3: more reads since the last sync line than a recording has"},
      // Each sync line of a forgery would ask for many reads of the game's idle loop at the
      // title screen: what a stretch asks for is bounded by its bytes.
      {"a sync line that asks for more reads than the lines before it allow",
       with_check("t 1 43200000000\nsync 4609 CRC\nend exit 0 4609\n"),
       ":3: more reads since the last sync line than a recording has"},
      {"an end that asks for more reads than the lines before it allow",
       with_check("sync 5 CRC\nk 6 31 02\nend stopped 0 2823\n"),
       ":4: more reads since the last sync line than a recording has"},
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

// Standard input that cannot be read (closed, or a directory) is no empty script: it is told
// as a named file that cannot be read is.
TEST_F(ScriptFaults, AScriptOnStandardInputThatCannotBeReadIsRefusedAsAFileIs) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "a directory");
    ChildOptions options;
    options.input_closed = closed;
    options.input_file = closed ? "" : dir_.string();
    const auto result = run_child({KIEMURA_BINARY, "--script", "-"}, "", options);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "script:1: cannot read the script\n");
  }
}

// The user nobody, for what root would be let through: setpriv's argument words before `argv`.
// Empty when the test cannot run as someone else.
std::vector<std::string> as_nobody(const std::vector<std::string>& argv) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) return {};
  std::vector<std::string> words = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                    "--clear-groups"};
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file the user may not write is refused, as cp refuses it; one with another name, or with an
// owner or a group that a new file could not get, is written in place: it keeps its mode, owner,
// group and links. Run as nobody where root would pass every check.
TEST_F(ScriptFaults, AShotKeepsWhatTheUserOwnsAndRefusesAWriteProtectedFile) {
  if (as_nobody({}).empty()) GTEST_SKIP() << "needs root and setpriv to act as nobody";
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  const fs::path mine = dir_ / "mine";
  fs::create_directory(mine);
  ASSERT_EQ(::chown(mine.c_str(), nobody, nogroup), 0);
  const auto old_file = [&](const std::string& name, mode_t mode, uid_t uid, gid_t gid) {
    std::ofstream(mine / name) << "an older picture\n";
    EXPECT_EQ(::chown((mine / name).c_str(), uid, gid), 0);
    EXPECT_EQ(::chmod((mine / name).c_str(), mode), 0);
  };
  old_file("protected.png", 0444, nobody, nogroup);
  old_file("their-group.png", 0664, nobody, 0);  // a group nobody is not in
  old_file("linked.png", 0640, nobody, nogroup);
  fs::create_hard_link(mine / "linked.png", mine / "other-name.png");
  old_file("theirs.png", 0640, nobody, nogroup);  // written by root below
  const std::string protected_script =
      write_script(in_dir("wait 0.1\nshot OUT/mine/protected.png\n"));
  const auto refused = run_child(as_nobody({KIEMURA_BINARY, "--script", protected_script}));
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err,
            in_dir("script:2: cannot write OUT/mine/protected.png: Permission denied\n"));
  EXPECT_EQ(contents(mine / "protected.png"), "an older picture\n");
  ChildOptions no_display;
  no_display.environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  const auto recording = run_child(
      as_nobody({KIEMURA_BINARY, "--record", (mine / "protected.png").string()}), "", no_display);
  EXPECT_EQ(recording.exit_status, 2);
  EXPECT_EQ(recording.err,
            in_dir("kiemura: cannot write OUT/mine/protected.png: Permission denied\n"));
  EXPECT_EQ(contents(mine / "protected.png"), "an older picture\n");

  const std::string script =
      write_script(in_dir("wait 0.1\nshot OUT/mine/their-group.png\nshot OUT/mine/linked.png\n"));
  const auto written = run_child(as_nobody({KIEMURA_BINARY, "--script", script}));
  EXPECT_EQ(written.exit_status, 0) << written.err;
  EXPECT_EQ(written.err, "");
  const auto by_root = run_child(
      {KIEMURA_BINARY, "--script", write_script(in_dir("wait 0.1\nshot OUT/mine/theirs.png\n"))});
  EXPECT_EQ(by_root.exit_status, 0) << by_root.err;
  struct Kept {
    const char* name;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    nlink_t links;
  };
  for (const Kept& kept :
       {Kept{"their-group.png", 0664, nobody, 0, 1}, Kept{"linked.png", 0640, nobody, nogroup, 2},
        Kept{"theirs.png", 0640, nobody, nogroup, 1}}) {
    SCOPED_TRACE(kept.name);
    struct stat status {};
    ASSERT_EQ(::stat((mine / kept.name).c_str(), &status), 0);
    EXPECT_TRUE(is_complete_png(mine / kept.name));
    EXPECT_EQ(status.st_mode & 07777, kept.mode);
    EXPECT_EQ(status.st_uid, kept.uid);
    EXPECT_EQ(status.st_gid, kept.gid);
    EXPECT_EQ(status.st_nlink, kept.links);
  }
  EXPECT_TRUE(is_complete_png(mine / "other-name.png"));  // the same file, by its other name
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(mine)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"protected.png", "their-group.png", "linked.png",
                                         "other-name.png", "theirs.png"}));
}

// A file the user may write, in a directory the user may not: the directory is what refuses the
// new file beside it, and the message says so.
TEST_F(ScriptFaults, AWritableFileInADirectoryTheUserMayNotWriteNamesTheDirectory) {
  if (as_nobody({}).empty()) GTEST_SKIP() << "needs root and setpriv to act as nobody";
  const fs::path theirs = dir_ / "theirs";
  fs::create_directory(theirs);
  ASSERT_EQ(::chmod(theirs.c_str(), 0755), 0);
  for (const char* name : {"shot.png", "game.rec"}) {
    std::ofstream(theirs / name) << "an older file\n";
    ASSERT_EQ(::chown((theirs / name).c_str(), 65534, 65534), 0);
  }
  const auto shot = run_child(as_nobody(
      {KIEMURA_BINARY, "--script", write_script(in_dir("wait 0.1\nshot OUT/theirs/shot.png\n"))}));
  EXPECT_EQ(shot.exit_status, 2);
  EXPECT_EQ(shot.err, in_dir("script:2: cannot write OUT/theirs/shot.png: no permission to create "
                             "files in OUT/theirs\n"));
  ChildOptions no_display;
  no_display.environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  const auto recording = run_child(
      as_nobody({KIEMURA_BINARY, "--record", (theirs / "game.rec").string()}), "", no_display);
  EXPECT_EQ(recording.exit_status, 2);
  EXPECT_EQ(recording.err, in_dir("kiemura: cannot write OUT/theirs/game.rec: no permission to "
                                  "create files in OUT/theirs\n"));
  EXPECT_EQ(contents(theirs / "shot.png"), "an older file\n");
  EXPECT_EQ(contents(theirs / "game.rec"), "an older file\n");
}

#if KIEMURA_HAVE_SDL

using testing_support::Child;

// The environment of a desktop without any display.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// SDL is not shut down after a lost display (nor after a window destroyed by another client), and
// leaves its D-Bus session connection open when it cannot reach the display: the leak checker is
// told to expect what it keeps.
const std::string kLostDisplayLeaks =
    "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(KIEMURA_TEST_DIR) +
    "/support/lost_display.supp";

const std::string kXvfb = KIEMURA_XVFB;
const std::string kXdotool = KIEMURA_XDOTOOL;

// An X server of the test's own (Xvfb), and the game recording in a window on it.
struct RecorderOnXvfb {
  std::optional<Child> server;
  std::string display;  // DISPLAY=:N
  std::optional<Child> game;
};

// Starts the server, then the game recording to `recording`, and waits until the game has said
// that it plays without sound (its window is up by then). A fatal failure when either does not
// start.
void start_recorder_on_xvfb(const fs::path& recording, RecorderOnXvfb& on) {
  on.server.emplace(std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0", "800x600x24",
                                             "-nolisten", "tcp"});
  ASSERT_TRUE(on.server->wait_for_output("\n", std::chrono::seconds(20))) << on.server->err();
  on.display = "DISPLAY=:" + on.server->out().substr(0, on.server->out().find('\n'));
  ChildOptions options;
  options.environment = {on.display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                         "SDL_AUDIODRIVER=no-such-device", kLostDisplayLeaks};
  on.game.emplace(std::vector<std::string>{KIEMURA_BINARY, "--record", recording.string()},
                  options);
  ASSERT_TRUE(on.game->wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << on.game->err();
}

// Runs an X client (xdotool) to its end on `display` (DISPLAY=:N).
testing_support::ChildResult run_on_display(const std::string& display,
                                            const std::vector<std::string>& argv) {
  ChildOptions client;
  client.environment = {display};
  return run_child(argv, "", client);
}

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
  platform::record::StringSink events;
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
  ASSERT_TRUE(wait_for_synced_recordings(1)) << child.err();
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
    // Nothing on standard error tells when the window is up; the recording does.
    ASSERT_TRUE(wait_for_synced_recordings(1));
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
  ASSERT_TRUE(wait_for_synced_recordings(2)) << first.err() << second.err();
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
// the recording finished, whatever the window was doing: at the title screen as soon as the
// first sync line is written (the window may still be taking its first events, its first
// focus among them), during a game (the game thread wakes the window through a connection of
// its own many times a second), and once the game has ended and its recording is in place (the
// window is being closed; a run that was through with the display before ends as usual).
TEST_F(ScriptFaults, ALostDisplayEndsTheRunWithOneLineAndAWholeRecording) {
  if (!fs::exists(kXvfb) || !fs::exists(kXdotool)) GTEST_SKIP() << "no Xvfb or xdotool";
  enum class Moment { window_up, title_screen, game, end };
  struct Case {
    const char* what;
    Moment moment;
    std::vector<std::string> keys;  // typed once the title screen is up
    const char* shown;
  };
  const Case cases[] = {
      {"once the window is up", Moment::window_up, {}, "1. Aloita peli"},
      {"at the first sync line", Moment::title_screen, {}, "1. Aloita peli"},
      // A game at speed 90: a frame, and a picture, every 0.11 s.
      {"during a game", Moment::game, {"1", "9", "0", "Return"}, "Kiemura 1.0"},
      {"once the recording is in place", Moment::end, {"3"}, "1. Aloita peli"},
  };
  const std::string lost = "kiemura: the connection to the display was lost\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path recording = dir_ / "game.rec";
    RecorderOnXvfb on;
    ASSERT_NO_FATAL_FAILURE(start_recorder_on_xvfb(recording, on));
    Child& server = *on.server;
    Child& child = *on.game;
    if (c.moment != Moment::window_up) {
      ASSERT_TRUE(wait_for_synced_recordings(1)) << child.err();
    }
    if (!c.keys.empty()) {
      std::vector<std::string> typing = {kXdotool, "key"};
      typing.insert(typing.end(), c.keys.begin(), c.keys.end());
      const auto typed = run_on_display(on.display, typing);
      ASSERT_EQ(typed.exit_status, 0) << typed.err;
    }
    if (c.moment == Moment::game) {
      // A sync line after the read of Return: the game has been playing for a while.
      ASSERT_TRUE(wait_for([this] {
        for (const std::string& text : recordings_being_written()) {
          const auto entered = text.find(" 0d 1c\n");
          if (entered != std::string::npos && synced_after(text, entered)) return true;
        }
        return false;
      })) << child.err();
    }
    if (c.moment == Moment::end) {
      ASSERT_TRUE(wait_for([&recording] { return fs::exists(recording); })) << child.err();
    }
    server.send_signal(SIGKILL);
    const auto result = child.finish();
    EXPECT_EQ(result.term_signal, 0);
    const std::string after_no_sound = result.err.substr(result.err.find('\n') + 1);
    if (c.moment == Moment::end && result.exit_status == 0) {
      EXPECT_EQ(after_no_sound, "");
    } else {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(after_no_sound, lost);
    }
    EXPECT_EQ(result.err.rfind("kiemura: no sound", 0), 0U) << result.err;
    EXPECT_EQ(files_left(), (std::set<std::string>{"file", "game.rec"}));
    EXPECT_TRUE(shows(replayed_screen(recording), c.shown));
    for (const std::string& name : files_left()) {
      if (name != "file") fs::remove(dir_ / name);
    }
  }
}

// The name of the file that a message says what was written is kept in.
std::string kept_in(const std::string& err) {
  const std::string words = "what was written is kept in ";
  const auto at = err.find(words);
  if (at == std::string::npos) return {};
  const auto start = at + words.size();
  return err.substr(start, err.find('\n', start) - start);
}

// A recording whose writing failed never replaces an older file: what was recorded stays in
// the temporary file, which the message names, or goes when none of it replays. A full disk
// by a file size limit, and a small file system filled up (as root).
TEST_F(ScriptFaults, ARecordingWhoseWritingFailsLeavesTheOlderFileAsItWas) {
  struct Case {
    const char* what;
    long file_size_limit;
    bool full_file_system;
    bool kept;  // something that replays was written before the failure
  };
  const Case cases[] = {
      {"not even the first line can be written", 10, false, false},
      {"the first sync line, not the second", 60, false, true},
      {"a full file system", -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path where = dir_;
    if (c.full_file_system) {
      // The last case: the others have run.
      if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
      where = dir_ / "small";
      fs::create_directory(where);
      ASSERT_EQ(::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    }
    const fs::path recording = where / "game.rec";
    std::ofstream(recording) << "old\n";
    const std::string reason = c.full_file_system ? "No space left on device" : "File too large";
    if (c.full_file_system) {
      std::ofstream filler(where / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    ChildOptions options = offscreen_window();
    options.file_size_limit = c.file_size_limit;
    Child child({KIEMURA_BINARY, "--record", recording.string()}, options);
    const bool reported = child.wait_for_output(reason, std::chrono::seconds(20), Stream::errors);
    child.send_signal(SIGTERM);
    const auto result = child.finish();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(where)) left.insert(entry.path().filename());
    const std::string old_content = contents(recording);
    if (c.full_file_system) ::umount2(where.c_str(), MNT_DETACH);
    EXPECT_TRUE(reported) << result.err;
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(old_content, "old\n");
    const std::string part = kept_in(result.err);
    EXPECT_NE(result.err.find("kiemura: cannot write " + recording.string() + ": " + reason + "; " +
                              recording.string() + " is left as it was"),
              std::string::npos)
        << result.err;
    std::set<std::string> want = {"game.rec"};
    want.insert(c.full_file_system ? "filler" : "file");
    if (c.kept) {
      ASSERT_EQ(part.rfind(recording.string() + ".", 0), 0U) << result.err;
      want.insert(fs::path(part).filename().string());
      const auto replay = run_child({KIEMURA_BINARY, "--replay", part});
      EXPECT_EQ(replay.exit_status, 0) << replay.err;
      EXPECT_EQ(replay.out.rfind("cut ", 0), 0U) << replay.out;
      fs::remove(part);
    } else {
      EXPECT_EQ(part, "") << result.err;
    }
    EXPECT_EQ(left, want);
    fs::remove(recording);
  }
}

// The recording is complete, but its name became a directory while the game ran: the whole
// recording is kept in its temporary file, which the message names, and the status is 2.
TEST_F(ScriptFaults, ARecordingWhoseNameIsTakenByADirectoryIsKeptAndNamed) {
  const fs::path recording = dir_ / "md.rec";
  Child child({KIEMURA_BINARY, "--record", recording.string()}, offscreen_window());
  ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << child.err();
  fs::create_directory(recording);
  child.send_signal(SIGTERM);
  const auto result = child.finish();
  EXPECT_EQ(result.exit_status, 2);
  const std::string part = kept_in(result.err);
  EXPECT_NE(result.err.find("\nkiemura: cannot write " + recording.string() +
                            ": Is a directory; what was written is kept in " + part + "\n"),
            std::string::npos)
      << result.err;
  ASSERT_EQ(part.rfind(recording.string() + ".", 0), 0U) << result.err;
  const auto replay = run_child({KIEMURA_BINARY, "--replay", part});
  EXPECT_EQ(replay.exit_status, 0) << replay.err;
  EXPECT_EQ(replay.out.rfind("stopped 0 ", 0), 0U) << replay.out;
}

// A FIFO as the settings file or as the recording waits for no reader: the settings are ignored
// and not written, the recording refused in one line with status 2.
TEST_F(ScriptFaults, AFifoAsTheSettingsFileOrTheRecordingIsNotWaitedFor) {
  const fs::path settings = dir_ / "config" / "kiemura" / "window";
  fs::create_directories(settings.parent_path());
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  ChildOptions options = offscreen_window();
  options.environment.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
  Child child({KIEMURA_BINARY}, options);
  ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << child.err();
  child.send_signal(SIGTERM);
  const auto result = child.finish();
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.err.find("kiemura: ignoring the window settings in " + settings.string() +
                            ": not a regular file\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("kiemura: the window settings are not kept: cannot write " +
                            settings.string() + ": not a regular file\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(fs::status(settings).type(), fs::file_type::fifo);

  const fs::path fifo = dir_ / "fifo.rec";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildOptions no_display;
  no_display.environment = kNoDisplay;
  const auto refused = run_child({KIEMURA_BINARY, "--record", fifo.string()}, "", no_display);
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err,
            "kiemura: cannot write " + fifo.string() + ": nothing reads from the FIFO\n");
}

// The stop signals that the program was started with ignored stay ignored (nohup); the others
// are caught from the start.
TEST_F(ScriptFaults, AHangUpIgnoredAtTheStartStaysIgnored) {
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "started with SIGHUP ignored" : "started with the defaults");
    ChildOptions options = offscreen_window();
    options.hang_up_ignored = ignored;
    Child child({KIEMURA_BINARY}, options);
    ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
        << child.err();
    std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
    unsigned long long ignored_mask = 0, caught_mask = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigIgn:", 0) == 0) ignored_mask = std::stoull(line.substr(7), nullptr, 16);
      if (line.rfind("SigCgt:", 0) == 0) caught_mask = std::stoull(line.substr(7), nullptr, 16);
    }
    const unsigned long long hang_up = 1ULL << (SIGHUP - 1);
    const unsigned long long terminate = 1ULL << (SIGTERM - 1);
    EXPECT_EQ((ignored_mask & hang_up) != 0, ignored);
    EXPECT_EQ((caught_mask & hang_up) != 0, !ignored);
    EXPECT_NE(caught_mask & terminate, 0U);
    child.send_signal(SIGTERM);
    EXPECT_EQ(child.finish().exit_status, 0);
  }
}

// A home that is not there is not made: the window says once that its settings are not kept.
TEST_F(ScriptFaults, AMissingHomeIsNotMade) {
  const fs::path home = dir_ / "missing-home";
  ChildOptions options = offscreen_window();
  options.environment.push_back("HOME=" + home.string());
  options.environment.push_back("XDG_CONFIG_HOME");
  Child child({KIEMURA_BINARY}, options);
  ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << child.err();
  child.send_signal(SIGTERM);
  const auto result = child.finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(fs::exists(home));
  const std::string said =
      "kiemura: the window settings are not kept: there is no directory " + home.string() + "\n";
  EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), said) << result.err;
}

// Text from the environment reaches messages with its control characters shown as \xNN.
TEST_F(ScriptFaults, TextFromTheEnvironmentReachesMessagesEscaped) {
  const std::string odd = "\x1B]2;pwned\x07";
  ChildOptions options;
  options.environment = {"DISPLAY=:64999" + odd, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                         "XDG_CONFIG_HOME=" + (dir_ / odd).string(), kLostDisplayLeaks};
  fs::create_directories(dir_ / odd / "kiemura");
  std::ofstream(dir_ / odd / "kiemura" / "window") << "damaged\n";
  const auto result = run_child({KIEMURA_BINARY}, "", options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "kiemura: ignoring the window settings in " + dir_.string() +
                            "/\\x1B]2;pwned\\x07/kiemura/window: line 1: not a setting of the "
                            "window\nkiemura: cannot open the window: cannot reach the X display "
                            "':64999\\x1B]2;pwned\\x07'\n");

  // SDL's own messages quote its drivers' names.
  ChildOptions no_sound = offscreen_window();
  no_sound.environment.push_back("SDL_AUDIODRIVER=" + odd);
  Child child({KIEMURA_BINARY}, no_sound);
  ASSERT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20), Stream::errors))
      << child.err();
  child.send_signal(SIGTERM);
  EXPECT_EQ(child.finish().err,
            "kiemura: no sound, playing silently: no sound device (tried \\x1B]2;pwned\\x07): "
            "Audio target '\\x1B]2;pwned\\x07' not available\n");
}

// Another X client destroying the window ends the run as closing it does: status 0, the
// recording whole.
TEST_F(ScriptFaults, AWindowDestroyedByAnotherClientEndsTheRunAsAClosedOne) {
  if (!fs::exists(kXvfb) || !fs::exists(kXdotool)) GTEST_SKIP() << "no Xvfb or xdotool";
  const fs::path recording = dir_ / "game.rec";
  RecorderOnXvfb on;
  ASSERT_NO_FATAL_FAILURE(start_recorder_on_xvfb(recording, on));
  Child& server = *on.server;
  Child& child = *on.game;
  const auto closed = run_on_display(
      on.display, {kXdotool, "search", "--sync", "--name", "^Kiemura", "windowclose"});
  EXPECT_EQ(closed.exit_status, 0) << closed.err;
  const auto result = child.finish();
  server.send_signal(SIGTERM);
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;  // "no sound" only
  EXPECT_EQ(files_left(), (std::set<std::string>{"file", "game.rec"}));
  EXPECT_TRUE(shows(replayed_screen(recording), "1. Aloita peli"));
}

#endif

}  // namespace
