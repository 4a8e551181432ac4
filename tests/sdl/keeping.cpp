// The games of window runs kept among the best, under an X server of the test's own
// (xvfb-run), the program in a child process and its keys typed by xdotool: which ends keep a
// game, the title at game over, --no-keep, a folder that cannot take the game, and two
// windows that end at once. The test waits for the program's own signs: its window's title and
// picture, read through X, and its exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/autopilot.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"
#include "x_screen.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::XScreen;

// One line of --scores, split into its fields.
struct ScoreLine {
  std::string score, speed;
};

class Keeping : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(display_.open());
  }

  ChildOptions options() const {
    ChildOptions options;
    options.environment = {"XDG_DATA_HOME=" + data_.string(),
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null"};
    return options;
  }

  // The program in its window, silent, at 640x480, with `more` options.
  std::unique_ptr<Child> start(const std::vector<std::string>& more = {},
                               const ChildOptions* given = nullptr) {
    // Played on without the keyboard too: another window taking the focus never holds a game.
    std::vector<std::string> argv{KIEMURA_BINARY, "--mute", "--scale", "1", "--no-pause"};
    argv.insert(argv.end(), more.begin(), more.end());
    auto child = std::make_unique<Child>(argv, given != nullptr ? *given : options());
    EXPECT_NE(display_.wait_for_title("Kiemura"), "") << child->err();
    EXPECT_TRUE(display_.wait_until_shown(true));
    focus();
    return child;
  }

  // Gives the window found last the keyboard, and waits for the program's sign that it has it:
  // the title no longer says the game is paused. Keys typed before then may be lost.
  void focus() {
    const auto result = testing_support::run_child(
        {KIEMURA_XDOTOOL, "windowfocus", "--sync", display_.window_id()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string paused = " (paused)";
    EXPECT_NE(display_.wait_for_own_title([&paused](const std::string& title) {
      return title.size() < paused.size() ||
             title.compare(title.size() - paused.size(), paused.size(), paused) != 0;
    }),
              "");
  }

  // Keys typed at the program's window as a player types them.
  void type(const std::string& keys) {
    testing_support::type_keys(KIEMURA_XDOTOOL, display_.window_id(), keys);
  }

  // Some pixel of the text cell at (row, col) is not black.
  bool cell_drawn(int row, int col) {
    const auto picture = display_.picture();
    if (picture.empty()) return false;
    for (int y = 8 * (row - 1); y < 8 * row; ++y) {
      for (int x = 8 * (col - 1); x < 8 * col; ++x) {
        if (picture[static_cast<std::size_t>(y) * 640 + x] != 0) return true;
      }
    }
    return false;
  }

  // Waits for the picture to show the cell drawn (or blank): the program's own sign of where
  // it is. False when it did not within 30 s.
  bool wait_for_cell(int row, int col, bool drawn) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cell_drawn(row, col) != drawn) {
      if (std::chrono::steady_clock::now() > end) return false;
      // The picture has no event of its own to wait for: look again shortly.
      ::usleep(20000);
    }
    return true;
  }

  // From the title screen into a game at `speed`: the prompt appears at row 5, column 5, and
  // goes when the game is set up.
  void start_game(const std::string& speed) {
    type("1");
    ASSERT_TRUE(wait_for_cell(5, 5, true)) << "no speed prompt";
    std::string keys;
    for (const char c : speed) keys += std::string(1, c) + " ";
    type(keys + "Return");
    ASSERT_TRUE(wait_for_cell(5, 5, false)) << "no game";
  }

  // The table as --scores prints it.
  std::vector<ScoreLine> scores() {
    const auto result = testing_support::run_child({KIEMURA_BINARY, "--scores"}, "", options());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::vector<ScoreLine> lines;
    std::istringstream text(result.out);
    for (std::string line; std::getline(text, line);) {
      std::istringstream fields(line);
      std::string rank;
      ScoreLine parsed;
      fields >> rank >> parsed.score >> parsed.speed;
      lines.push_back(parsed);
    }
    return lines;
  }

  testing_support::ScratchDir scratch_{"kiemura_keeping"};
  fs::path data_ = scratch_.path() / "data";
  XScreen display_;
};

TEST_F(Keeping, EachEndOfARunKeepsItsGameOrNone) {
  enum class End { game_over, close, stop };
  struct Case {
    const char* what;
    std::string speed;  // empty: no game is started
    std::string keys;   // typed once the game runs (or at the title)
    End end;
    bool kept;
  };
  const Case cases[] = {
      {"game over by the wall", "100", "", End::game_over, true},
      {"game over by the body", "50", "Down Down Down Down Right Up Left", End::game_over, true},
      {"Esc", "1", "Escape", End::game_over, true},
      {"a closed window", "1", "", End::close, true},
      {"a stop signal", "1", "", End::stop, true},
      {"quit from the title", "", "3", End::game_over, false},
      {"quit from the help screen", "", "2 3", End::game_over, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_);
    const auto child = start();
    if (!c.speed.empty()) start_game(c.speed);
    if (!c.keys.empty()) type(c.keys);
    if (c.end == End::close) display_.close_window();
    if (c.end == End::stop) child->send_signal(SIGTERM);
    // The snake may eat a food that lies in its way: the table says what it scored.
    std::string title;
    if (c.end == End::game_over && c.kept) {
      title = display_.wait_for_title("Kiemura: ");
      type("space");
    }
    const auto result = child->finish();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto table = scores();
    if (c.kept) {
      ASSERT_EQ(table.size(), 1U);
      EXPECT_EQ(table[0].speed, c.speed);
      if (c.end == End::game_over) {
        EXPECT_EQ(title, "Kiemura: " + table[0].score +
                             (table[0].score == "1" ? " point" : " points") +
                             " \u2014 a new best at speed " + c.speed);
      }
    } else {
      EXPECT_TRUE(table.empty());
    }
  }
}

TEST_F(Keeping, TheTitleComparesWithTheBestAtTheSpeedAndNoKeepKeepsNothing) {
  // A game of 2 points at speed 100 in the table.
  const fs::path played = scratch_.path() / "two_points.rec";
  std::ofstream(played) << testing_support::autopilot_recording("100", 2, 12LL * 3600 * 1000);
  ASSERT_EQ(testing_support::run_child({KIEMURA_BINARY, "--keep", played.string()}, "", options())
                .exit_status,
            0);
  const auto index = [&] {
    std::ifstream in(data_ / "kiemura" / "index");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string before = index();
  const auto child = start({"--no-keep"});
  start_game("100");
  const std::string title = display_.wait_for_title("Kiemura: ");
  const std::string best = " (best at speed 100: 2)";
  EXPECT_TRUE(title.size() > best.size() &&
              title.compare(title.size() - best.size(), best.size(), best) == 0)
      << title;
  type("space");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(index(), before);
}

TEST_F(Keeping, AFolderThatCannotTakeTheGameSaysSoAndLeavesTheExitStatus) {
  // The data folder's place is taken by a file.
  std::ofstream(scratch_.path() / "file") << "not a folder\n";
  ChildOptions blocked = options();
  blocked.environment[0] = "XDG_DATA_HOME=" + (scratch_.path() / "file").string();
  const auto child = start({}, &blocked);
  start_game("100");
  EXPECT_NE(display_.wait_for_title("Kiemura: "), "");
  type("space");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(
      result.err.find("the game is not kept; the best games in " +
                      (scratch_.path() / "file" / "kiemura").string() + " stay as they were: "),
      std::string::npos)
      << result.err;
}

TEST_F(Keeping, TwoWindowsEndingAtOnceBothLandInTheTable) {
  fs::create_directories(data_ / "kiemura");
  // One game over, then the other, each window's picture read while it is on top.
  const auto at_game_over = [](const std::string& title) {
    return title.rfind("Kiemura: ", 0) == 0;
  };
  const auto first = start();
  const Window first_window = display_.found();
  start_game("100");
  ASSERT_NE(display_.wait_for_own_title(at_game_over), "");
  display_.skip_found();
  const auto second = start();
  const Window second_window = display_.found();
  display_.skip_none();
  start_game("100");
  ASSERT_NE(display_.wait_for_own_title(at_game_over), "");
  // Both end while the folder is locked: both wait for it, and then both land.
  const fs::path lock = data_ / "kiemura" / "lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  for (const Window window : {first_window, second_window}) {
    display_.select(window);
    focus();
    type("space");
  }
  for (const Window window : {first_window, second_window}) {
    display_.select(window);
    EXPECT_TRUE(display_.wait_until_shown(false));
  }
  // Neither has touched the table while it was locked.
  EXPECT_FALSE(fs::exists(data_ / "kiemura" / "index"));
  ::close(fd);
  EXPECT_EQ(first->finish().exit_status, 0);
  EXPECT_EQ(second->finish().exit_status, 0);
  EXPECT_EQ(scores().size(), 2U);
}

}  // namespace
