// The window settings kept from one run to the next: the file's form, reading a damaged one,
// writing it whole, and the command line over what was kept.
#include "app/window_settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using app::RememberedWindow;
using app::WindowSettings;

TEST(WindowSettingsFile, ReadsWhatItWritesAndRefusesAnythingElse) {
  // The values are width, height, fullscreen, maximised and pause. The first two windows leave out
  // the last two, which are then false and true, so the defaults make the round trip as well.
  for (const RememberedWindow window :
       {RememberedWindow{640, 480, false}, RememberedWindow{1366, 741, true},
        RememberedWindow{1200, 900, false, true, false},
        RememberedWindow{800, 600, true, true, true}}) {
    std::string problem;
    EXPECT_EQ(app::parse_remembered(app::format_remembered(window), problem), window) << problem;
  }
  // The text is a whole file, and the problem is the exact message expected for it.
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"width 800\nheight 600\n", "the width, the height or fullscreen is missing"},
      {"width 800\nheight 600\nfullscreen maybe\n", "line 3: not a setting of the window"},
      {"width 800\nheight 600\nfullscreen no", "line 3: the file ends inside a line"},
      {"width 0\nheight 600\nfullscreen no\n", "line 1: the width is out of range (1 to 65535)"},
      {"width -5\nheight 600\nfullscreen no\n", "line 1: not a setting of the window"},
      {"width 99999\nheight 600\nfullscreen no\n",
       "line 1: the width is out of range (1 to 65535)"},
      {"width 800\nheight 00000000000070000\nfullscreen no\n",
       "line 2: the height is out of range (1 to 65535)"},
      {"width 99999999999\nheight 600\nfullscreen no\n",
       "line 1: the width is out of range (1 to 65535)"},
      {"width 800\nheight 600\nfullscreen no\nmaximised perhaps\n",
       "line 4: not a setting of the window"},
      {"width 800\nheight 600\nfullscreen no\npause no\npause yes\n",
       "line 5: pause is given twice (also on line 4)"},
      {"width 800\nwidth 900\nheight 600\nfullscreen no\n",
       "line 2: width is given twice (also on line 1)"},
      {"# kept\nfullscreen no\nwidth 800\nheight 600\n\nfullscreen no\n",
       "line 6: fullscreen is given twice (also on line 2)"},
      {"width 800\nheight 600\nfullscreen no\nwidth 0\n",
       "line 4: the width is out of range (1 to 65535)"},
      {"width  800\nheight 600\nfullscreen no\n", "line 1: not a setting of the window"},
      {"colour red\n", "line 1: not a setting of the window"},
      {"\x89PNG\r\n\x1a\n", "line 1: not a setting of the window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    EXPECT_FALSE(app::parse_remembered(c.text, problem));
    EXPECT_EQ(problem, c.problem);
  }
  // Comments and blank lines, in any order.
  std::string problem;
  // Leading zeros do not make a number octal or wrong: 0900 is 900.
  EXPECT_EQ(app::parse_remembered("# mine\n\nfullscreen yes\nheight 700\nwidth 0900\n", problem),
            (RememberedWindow{900, 700, true}));
  // A file of an older version, without maximised and pause: not maximised, and held.
  const auto older = app::parse_remembered("width 900\nheight 700\nfullscreen no\n", problem);
  // An ASSERT, because the lines below look into the result.
  ASSERT_TRUE(older) << problem;
  EXPECT_FALSE(older->maximised);
  EXPECT_TRUE(older->pause);
}

TEST(WindowSettingsFile, TheCommandLineWinsOverWhatWasKept) {
  // This one differs from the defaults in every field, so each field taken from what was kept can
  // be told from one left alone. The windowed one below has maximised off and pause on by default.
  const RememberedWindow fullscreen{1000, 750, true, true, false};
  const RememberedWindow windowed{1000, 750, false};
  // What was kept and what the command line asked for go in; want is the merged result. A field
  // not named in want is expected at its default, so a width of 0 there means that no kept size
  // was taken.
  struct Case {
    const char* what;
    RememberedWindow kept;
    WindowSettings asked;
    WindowSettings want;
  };
  // Asking for a scale drops the kept size, fullscreen and maximised, but not pause: scale 2 over
  // the fullscreen window gives width 0, not maximised, pause off. Scale 1 does the same, so it
  // has to differ from no scale given. Without a scale the kept size is used even when
  // --fullscreen is asked. Pause must tell yes, no and not asked apart, since an asked yes wins
  // over a kept no, and not asked takes what was kept.
  const Case cases[] = {
      {"nothing asked",
       fullscreen,
       {},
       {.width = 1000, .height = 750, .fullscreen = true, .maximised = true, .pause = false}},
      {"nothing asked, windowed", windowed, {}, {.width = 1000, .height = 750, .pause = true}},
      {"--scale: that window, not fullscreen or maximised",
       fullscreen,
       {.scale = 2},
       {.scale = 2, .pause = false}},
      {"--scale 1, not the kept size", windowed, {.scale = 1}, {.scale = 1, .pause = true}},
      {"--scale --fullscreen",
       windowed,
       {.scale = 2, .fullscreen = true},
       {.scale = 2, .fullscreen = true, .pause = true}},
      {"--fullscreen",
       fullscreen,
       {.fullscreen = true},
       {.width = 1000, .height = 750, .fullscreen = true, .maximised = true, .pause = false}},
      {"--fullscreen after a windowed run",
       windowed,
       {.fullscreen = true},
       {.width = 1000, .height = 750, .fullscreen = true, .pause = true}},
      {"--mute --integer kept",
       fullscreen,
       {.mute = true, .integer = true},
       {.width = 1000,
        .height = 750,
        .fullscreen = true,
        .mute = true,
        .integer = true,
        .maximised = true,
        .pause = false}},
      {"--pause over a kept --no-pause",
       fullscreen,
       {.pause = true},
       {.width = 1000, .height = 750, .fullscreen = true, .maximised = true, .pause = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared field by field, so that a failure names the field, and the trace names the case.
    const WindowSettings got = app::with_remembered(c.asked, c.kept);
    EXPECT_EQ(got.scale, c.want.scale);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_EQ(got.fullscreen, c.want.fullscreen);
    EXPECT_EQ(got.mute, c.want.mute);
    EXPECT_EQ(got.integer, c.want.integer);
    EXPECT_EQ(got.maximised, c.want.maximised);
    EXPECT_EQ(got.pause, c.want.pause);
  }
  // Nothing kept: the default size, and held without the focus unless --no-pause.
  EXPECT_EQ(app::with_remembered({}, std::nullopt).width, 0);
  // Pause comes out as a definite yes here, though neither side gave one.
  EXPECT_EQ(app::with_remembered({}, std::nullopt).pause, true);
  EXPECT_EQ(app::with_remembered({.pause = false}, std::nullopt).pause, false);
}

// Each test gets a fixture of its own, and with it a fresh directory and its own changes to the
// environment. dir_ is initialised from scratch_, so it has to be declared after it.
class WindowSettingsOnDisk : public ::testing::Test {
 protected:
  testing_support::ScratchDir scratch_{"kiemura_settings"};
  const fs::path dir_ = scratch_.path();
  testing_support::Environment environment_;
};

TEST_F(WindowSettingsOnDisk, TheFileLivesInTheConfigurationDirectory) {
  // These directories need not exist, since the path is only put together here. Both variables are
  // set at first, to show that XDG_CONFIG_HOME wins over HOME.
  environment_.set("HOME", "/home/pelaaja");
  environment_.set("XDG_CONFIG_HOME", "/srv/config");
  EXPECT_EQ(app::remembered_window_path(), "/srv/config/kiemura/window");
  // A relative or empty XDG_CONFIG_HOME is not to be used.
  for (const char* ignored : {"", "config"}) {
    environment_.set("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(app::remembered_window_path(), "/home/pelaaja/.config/kiemura/window");
  }
  environment_.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(app::remembered_window_path(), "/home/pelaaja/.config/kiemura/window");
  environment_.unset("HOME");
  // With neither variable there is no place for the file, and the path is empty. Saving to an
  // empty path is an error, as a later test checks.
  EXPECT_EQ(app::remembered_window_path(), "");
}

TEST_F(WindowSettingsOnDisk, WrittenWholeIntoANewDirectoryAndReadBack) {
  // Neither config nor kiemura exists yet: the save has to make both levels.
  const std::string path = (dir_ / "config/kiemura/window").string();
  std::ostringstream err;
  EXPECT_FALSE(app::load_remembered(path, err)) << "nothing kept yet";
  EXPECT_EQ(err.str(), "") << "a missing file is no problem";
  ASSERT_EQ(app::save_remembered(path, {1280, 960, true}), "");
  EXPECT_EQ(app::load_remembered(path, err), (RememberedWindow{1280, 960, true}));
  // This time a file is already there and has to be replaced, with fullscreen going from yes to
  // no.
  ASSERT_EQ(app::save_remembered(path, {700, 525, false}), "");
  EXPECT_EQ(app::load_remembered(path, err), (RememberedWindow{700, 525, false}));
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(fs::exists(path + ".part"));
}

TEST_F(WindowSettingsOnDisk, AFailedWriteLeavesTheOldFileAsItWas) {
  const fs::path path = dir_ / "kiemura/window";
  ASSERT_EQ(app::save_remembered(path.string(), {800, 600, false}), "");
  // A file size limit of a few bytes makes the write fail halfway (with SIGXFSZ ignored, as
  // the program does, the write returns an error instead of ending the process).
  {
    // The limit holds for the whole process, so it lives only in this block: the writes further
    // down need it lifted. The settings take more than 4 bytes, so the write has to fail.
    const testing_support::FileSizeLimit limit(4);
    const std::string problem = app::save_remembered(path.string(), {1600, 1200, true});
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
  }
  // The whole directory is looked through, so a leftover is found whatever its name.
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "window") << "no temporary file is left behind";
  }
  std::ostringstream err;
  EXPECT_EQ(app::load_remembered(path.string(), err), (RememberedWindow{800, 600, false}));
  // Under a plain file there is no directory to make.
  std::ofstream(dir_ / "plain") << "x\n";
  // The parent of the new directory is a file, so making the directory fails, and the save has to
  // return a problem.
  EXPECT_NE(app::save_remembered((dir_ / "plain/kiemura/window").string(), {800, 600, false}), "");
  EXPECT_NE(app::save_remembered("", {800, 600, false}), "");
}

TEST_F(WindowSettingsOnDisk, ADamagedOrUnreadableFileIsReportedInOneLineAndIgnored) {
  const fs::path damaged = dir_ / "damaged";
  // The text breaks off inside its second line, as after a write that was cut short.
  std::ofstream(damaged) << "width 800\nhei";
  const fs::path huge = dir_ / "huge";
  // With its newline this is 100001 bytes, all one comment line, and it names no setting.
  std::ofstream(huge) << std::string(100000, '#') << "\n";
  const fs::path directory = dir_ / "a-directory";
  // On POSIX systems a directory can be opened for reading and fails only at the read, so a check
  // of the open alone would miss it.
  fs::create_directories(directory);
  for (const fs::path& path : {damaged, huge, directory}) {
    SCOPED_TRACE(path.string());
    std::ostringstream err;
    EXPECT_FALSE(app::load_remembered(path.string(), err));
    const std::string message = err.str();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with that text.
    EXPECT_EQ(message.rfind("kiemura: ignoring the window settings in " + path.string() + ": ", 0),
              0u)
        << message;
    // The first newline is also the last character, so the message is exactly one line. An empty
    // message would pass here, because both sides would be npos, but the check above fails on it.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  }
}

}  // namespace
