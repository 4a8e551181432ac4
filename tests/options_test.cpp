// The command line of the built binary: GNU option forms, one-line reasons for bad options,
// the licences in --version, every option in --help, and the window's settings kept across
// runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::run_child;

std::vector<std::string> command(std::vector<std::string> options) {
  options.insert(options.begin(), KIEMURA_BINARY);
  return options;
}

TEST(Options, ValuesComeWithAnEqualsSignOrAsTheNextArgument) {
  const std::string script = "wait 0.1\nkey 3\nwait 0.1\n";
  for (const auto& form : {std::vector<std::string>{"--script", "-"}, {"--script=-"}}) {
    SCOPED_TRACE(form[0]);
    const auto run = run_child(command(form), script);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("exit 0 ", 0), 0u) << run.out;
  }
  // The window's options are read in both forms too: refused with --script by their name.
  for (const auto& form : {std::vector<std::string>{"--scale", "3"}, {"--scale=3"}}) {
    SCOPED_TRACE(form[0]);
    std::vector<std::string> argv = form;
    argv.insert(argv.end(), {"--script", "-"});
    const auto run = run_child(command(argv), script);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.rfind("kiemura: --scale is for the window, not --script\n", 0), 0u)
        << run.err;
  }
}

TEST(Options, BadOptionsGiveOneReasonAndTheUsageWithStatusTwo) {
  struct Case {
    std::vector<std::string> argv;
    const char* reason;
  };
  const Case cases[] = {
      {{"--scale"}, "--scale needs a value"},
      {{"--scale="}, "bad scale '' (want a whole number from 1 to 16)"},
      {{"--scale=17"}, "bad scale '17' (want a whole number from 1 to 16)"},
      {{"--scale", "2x"}, "bad scale '2x' (want a whole number from 1 to 16)"},
      {{"--record"}, "--record needs a value"},
      {{"--mute=yes"}, "--mute takes no value"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      {{"-x"}, "unknown option '-x'"},
      {{"game.rec"}, "unknown option 'game.rec'"},
      {{"--mute", "extra"}, "unknown option 'extra'"},
      {{"--integer", "--replay", "x"}, "--integer is for the window, not --replay"},
      {{"--watch"}, "--watch needs a value"},
      {{"--watch", "x", "--script", "y"}, "--watch and --script do not go together"},
      {{"--watch", "x", "--record", "y"}, "--watch and --record do not go together"},
      {{"--replay", "x", "--watch", "y"}, "--replay and --watch do not go together"},
      {{"--gif", "x.gif"}, "--gif goes with --replay"},
      {{"--replay", "x", "--gif="}, "--gif needs a file name"},
      {{"--scores=fast"}, "bad speed 'fast' (want a number)"},
      {{"--scores", "fast"}, "unknown option 'fast'"},
      {{"--keep"}, "--keep needs a value"},
      {{"--scores", "--keep", "x"}, "--scores and --keep do not go together"},
      {{"--mute", "--scores"}, "--mute is for the window, not --scores"},
      {{"--no-keep", "--keep", "x"}, "--no-keep is for the window, not --keep"},
      {{"--script", "y", "--keep", "x"}, "--keep and --script do not go together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    const auto run = run_child(command(c.argv));
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("kiemura: " + std::string(c.reason) + "\nusage: kiemura ", 0), 0u)
        << run.err;
  }
}

// --version tells both licences: the code's, MIT, and the GPL version 2 of the font that the
// binary carries, in the words of the statement the packages and the page share.
TEST(Options, VersionTellsTheLicencesOfTheCodeAndOfTheFont) {
  std::ifstream statement(KIEMURA_TEST_DIR "/../packaging/licences.txt", std::ios::binary);
  ASSERT_TRUE(statement) << "no packaging/licences.txt";
  std::ostringstream licences;
  licences << statement.rdbuf();
  const auto version = run_child(command({"--version"}));
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out,
            "kiemura " KIEMURA_VERSION "\nCopyright (c) The Kiemura developers\n" + licences.str());
  for (const char* fact : {"under the MIT licence", "default8x9", "GNU GPL version 2\nonly",
                           "distributed under the GNU GPL version 2"}) {
    EXPECT_NE(version.out.find(fact), std::string::npos) << fact;
  }
}

// --help describes every option at the start of a line, and its first line shows the two
// choices of holding the game.
TEST(Options, HelpDescribesEveryOption) {
  const auto help = run_child(command({"--help"}));
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("[--pause | --no-pause]"), std::string::npos) << help.out;
  for (const char* option :
       {"--scale N", "--fullscreen", "--integer", "--mute", "--pause", "--no-pause",
        "--record FILE", "--replay FILE", "--watch FILE", "--gif OUT.gif", "--script FILE",
        "--scores", "--keep FILE...", "--no-keep", "--help", "--version"}) {
    EXPECT_NE(help.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
}

// The window under SDL's offscreen driver, with the settings in a directory of the test's own.
class KeptSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kiemura_options_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "kiemura");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts the window with `options` and ends it with SIGTERM once it is up.
  testing_support::ChildResult run_window(std::vector<std::string> options) {
    ChildOptions child_options;
    child_options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=no-such-device",
                                 "XDG_CONFIG_HOME=" + dir_.string()};
    Child child(command(std::move(options)), child_options);
    // The missing sound device is said once the window is open and the stop signals are caught.
    EXPECT_TRUE(child.wait_for_output("no sound", std::chrono::seconds(20),
                                      testing_support::Stream::errors))
        << child.err();
    child.send_signal(SIGTERM);
    return child.finish();
  }

  std::string kept() const {
    std::ifstream file(dir_ / "kiemura/window");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(KeptSettings, ADamagedFileIsReportedAndReplacedByTheWindowAsItWas) {
  std::ofstream(dir_ / "kiemura/window") << "width 1280\nheight";
  const auto result = run_window({"--scale=2"});
  EXPECT_EQ(result.exit_status, 0);
  std::istringstream lines(result.err);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "kiemura: ignoring the window settings in " + (dir_ / "kiemura/window").string() +
                      ": line 2: the file ends inside a line");
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("kiemura: no sound", 0), 0u) << result.err;
  EXPECT_FALSE(std::getline(lines, line)) << result.err;
  EXPECT_NE(kept().find("width 1280\nheight 960\nfullscreen no\n"), std::string::npos) << kept();

  // The next run opens at the kept size without being told, and keeps it again.
  std::ofstream(dir_ / "kiemura/window") << "width 900\nheight 700\nfullscreen no\n";
  const auto again = run_window({});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.err.rfind("kiemura: no sound", 0), 0u) << again.err;
  EXPECT_EQ(again.err.find('\n'), again.err.size() - 1) << again.err;
  EXPECT_NE(kept().find("width 900\nheight 700\nfullscreen no\n"), std::string::npos) << kept();
}

}  // namespace
