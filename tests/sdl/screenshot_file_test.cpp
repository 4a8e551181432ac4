// Screenshots saved by a key: the pictures directory, the names, and never writing over a file.
#include "platform/sdl/screenshot_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own scratch directory, where the pictures, home and config
// directories are laid out, and an environment object through which the variables are changed. The
// paths under test are passed in or reached through those variables, so a test touches no real
// pictures directory.
class ScreenshotFile : public ::testing::Test {
 protected:
  // Plain names without their directory, in a set because directory iteration has no fixed order.
  // Comparing the whole set also catches a leftover partial file. Subdirectories are not entered,
  // and a missing directory throws.
  std::set<std::string> files_in(const fs::path& dir) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing_support::ScratchDir scratch_{"kiemura_shots"};
  // Members are initialized in the order they are declared, so this has to stay below scratch_.
  const fs::path dir_ = scratch_.path();
  testing_support::Environment environment_;
};

TEST_F(ScreenshotFile, ThePicturesDirectoryComesFromTheUsersDirectories) {
  const std::string home = (dir_ / "home").string();
  environment_.set("HOME", home);
  // Both are cleared so that settings of the machine running the tests cannot decide the answer.
  environment_.unset("XDG_PICTURES_DIR");
  environment_.unset("XDG_CONFIG_HOME");
  // Nothing says where: ~/Pictures.
  EXPECT_EQ(platform::sdl::pictures_directory(), home + "/Pictures");

  struct Case {
    const char* line;
    std::string want;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Kuvat\"", home + "/Kuvat"},
      {"XDG_PICTURES_DIR=\"/srv/shots\"", "/srv/shots"},
      // Not a form the file takes: the default.
      {"XDG_PICTURES_DIR=\"Kuvat\"", home + "/Pictures"},
      {"XDG_PICTURES_DIR=$HOME/Kuvat", home + "/Pictures"},
  };
  fs::create_directories(dir_ / "home/.config");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The temporary stream truncates the file and closes it at the end of the statement, so each
    // lookup reads a complete file holding this case's line alone. The desktop entry ahead of it
    // has to be passed over.
    std::ofstream(dir_ / "home/.config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << c.line << "\n";
    EXPECT_EQ(platform::sdl::pictures_directory(), c.want);
  }
  // XDG_CONFIG_HOME moves the file; XDG_PICTURES_DIR itself wins over it.
  fs::create_directories(dir_ / "config");
  // The file under home/.config still exists and its last case gave the default, so Bilder can
  // come only from this one. $HOME in it still means HOME, not the config directory.
  std::ofstream(dir_ / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  environment_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
  EXPECT_EQ(platform::sdl::pictures_directory(), home + "/Bilder");
  environment_.set("XDG_PICTURES_DIR", "/tmp/elsewhere");
  EXPECT_EQ(platform::sdl::pictures_directory(), "/tmp/elsewhere");
  environment_.unset("XDG_PICTURES_DIR");
  // XDG_CONFIG_HOME still leads to a file that names $HOME/Bilder, but without HOME the result is
  // empty.
  environment_.unset("HOME");
  EXPECT_EQ(platform::sdl::pictures_directory(), "");
}

TEST_F(ScreenshotFile, NamesTellTheLocalTimeAndNeverReplaceAFile) {
  // Names use local time, so the zone is pinned to make the expected digits the same on any
  // machine; tzset makes the C library read it.
  environment_.set("TZ", "UTC0");
  tzset();
  const std::time_t when = 1797897600 + 3 * 3600 + 4 * 60 + 5;  // 2026-12-22 03:04:05 UTC
  EXPECT_EQ(platform::sdl::screenshot_name(when), "kiemura-20261222-030405.png");
  EXPECT_EQ(platform::sdl::screenshot_name(when, 3), "kiemura-20261222-030405-3.png");

  // The directory is made when missing; a taken name is left as it was.
  const fs::path shots = dir_ / "Pictures";
  platform::Pixels pixels{};
  pixels[0] = 4;
  const auto first = platform::sdl::save_screenshot(pixels, shots.string(), when);
  ASSERT_EQ(first.problem, "");
  EXPECT_EQ(first.path, (shots / "kiemura-20261222-030405.png").string());
  // With the plain name taken by the first save and -2 taken here, the second save has to go on to
  // -3.
  std::ofstream(shots / "kiemura-20261222-030405-2.png") << "someone else's";
  const auto second = platform::sdl::save_screenshot(pixels, shots.string(), when);
  ASSERT_EQ(second.problem, "");
  EXPECT_EQ(second.path, (shots / "kiemura-20261222-030405-3.png").string());
  EXPECT_EQ(files_in(shots),
            (std::set<std::string>{"kiemura-20261222-030405.png", "kiemura-20261222-030405-2.png",
                                   "kiemura-20261222-030405-3.png"}));
  std::ifstream kept(shots / "kiemura-20261222-030405-2.png");
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), "someone else's");
  // Both are whole PNG files.
  for (const std::string& path : {first.path, second.path}) {
    std::ifstream png(path, std::ios::binary);
    // Zeroed, so a file shorter than eight bytes fails the comparison.
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n") << path;
  }
  environment_.unset("TZ");
  tzset();
}

TEST_F(ScreenshotFile, AnUnwritableDirectoryIsReportedAndLeavesNothing) {
  // A regular file stands where the directory should be, which fails even for root, whom
  // permission bits would not stop.
  std::ofstream(dir_ / "plain") << "a plain file\n";
  const auto saved =
      platform::sdl::save_screenshot(platform::Pixels{}, (dir_ / "plain").string(), 0);
  EXPECT_EQ(saved.path, "");
  EXPECT_NE(saved.problem.find("cannot create"), std::string::npos) << saved.problem;
  // The empty directory is what pictures_directory gives when HOME is unset.
  EXPECT_EQ(platform::sdl::save_screenshot(platform::Pixels{}, "", 0).problem,
            "no home directory for screenshots");
  EXPECT_EQ(files_in(dir_), (std::set<std::string>{"plain"}));
}

// A write that fails names the screenshot by the name it was to have, and leaves nothing.
TEST_F(ScreenshotFile, AFailedWriteNamesTheScreenshotAndLeavesNothing) {
  const fs::path shots = dir_ / "Pictures";
  fs::create_directory(shots);
  const std::time_t when = 1766372645;
  // The lambda keeps the size limit to the save alone; it is lifted before the checks run. Sixteen
  // bytes cannot hold a PNG, whose signature and header chunk already take 33.
  const auto saved = [&] {
    const testing_support::FileSizeLimit limit(16);
    return platform::sdl::save_screenshot(platform::Pixels{}, shots.string(), when);
  }();
  EXPECT_EQ(saved.path, "");
  // The expected name comes from screenshot_name, so this test needs no fixed time zone.
  EXPECT_EQ(saved.problem, "cannot write " +
                               (shots / platform::sdl::screenshot_name(when)).string() +
                               ": File too large");
  EXPECT_EQ(files_in(shots), std::set<std::string>{});
}

// A pictures directory whose parent is missing (a home that is not there) is not made, and a
// name from the environment or from user-dirs.dirs reaches the message with its control
// characters shown as \xNN.
TEST_F(ScreenshotFile, AMissingHomeIsNotMadeAndMessagesShowNoRawControlCharacters) {
  const fs::path home = dir_ / "missing-home";
  const auto saved =
      platform::sdl::save_screenshot(platform::Pixels{}, (home / "Pictures").string(), 0);
  EXPECT_EQ(saved.path, "");
  EXPECT_EQ(saved.problem,
            "cannot create " + (home / "Pictures").string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(home));

  environment_.set("HOME", (dir_ / "home").string());
  environment_.unset("XDG_PICTURES_DIR");
  environment_.unset("XDG_CONFIG_HOME");
  fs::create_directories(dir_ / "home/.config");
  // An escape sequence that would set a terminal's title. The slash after it makes x a child of a
  // directory that does not exist, so the save fails and the name ends up in a message.
  std::ofstream(dir_ / "home/.config/user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"$HOME/\x1B]2;pwned\x07/x\"\n";
  const std::string named = platform::sdl::pictures_directory();
  // The directory keeps its raw bytes, since it has to name the real path; the escaping belongs to
  // the message below.
  EXPECT_EQ(named, (dir_ / "home").string() + "/\x1B]2;pwned\x07/x");
  const auto refused = platform::sdl::save_screenshot(platform::Pixels{}, named, 0);
  EXPECT_EQ(refused.problem, "cannot create " + (dir_ / "home").string() +
                                 "/\\x1B]2;pwned\\x07/x: No such file or directory");
}

}  // namespace
