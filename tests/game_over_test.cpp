// The game-over screen: its two rows over the play screen, the short line that only a
// one-digit score leaves visible, the wait for a new key press and the end.
#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "console/display.hpp"
#include "game/game.hpp"
#include "game/state.hpp"
#include "platform/headless/screen_text.hpp"
#include "support/play_harness.hpp"
#include "support/scripted.hpp"

namespace {

using game::state;
using testing_support::is_blank;
using testing_support::kNoonMs;
using testing_support::pixel;
using testing_support::PlayPlatform;
using testing_support::shows_char;
using testing_support::shows_only_disc;
using testing_support::shows_text;

class GameOver : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::start_run(machine_); }

  // Runs game_over; true when it ended the program with status 0 after its wait.
  bool run_game_over() {
    try {
      game::game_over();
    } catch (const platform::ProgramExit& end) {
      return end.status == 0 && machine_.wait_screen.has_value();
    }
    return false;
  }

  PlayPlatform machine_{kNoonMs};
};

TEST_F(GameOver, WritesTheMessageAndTheScoreOverThePlayScreen) {
  struct Case {
    std::int16_t score;
    int word_col;  // where "pistettä" begins
  };
  for (const Case c : {Case{0, 19}, Case{7, 19}, Case{12, 20}, Case{123, 21}, Case{995, 21}}) {
    SCOPED_TRACE(c.score);
    SetUp();
    machine_.wait_screen.reset();
    // Something of the play screen under the texts and something beside them.
    testing_support::lay_snake({{16, 25}, {16, 26}, {17, 26}, {30, 40}}, game::kDown);
    console::set_color(10);
    state().score = c.score;
    ASSERT_TRUE(run_game_over());
    const auto& screen = *machine_.wait_screen;
    EXPECT_TRUE(shows_text(screen, 25, 15, "GAME OVER", 14));
    // "Sait", a blank, the digits from column 17, a blank, and the word where the table says.
    const std::string digits = std::to_string(c.score);
    EXPECT_TRUE(shows_text(screen, 26, 12, "Sait", 14));
    EXPECT_TRUE(is_blank(screen, 26, 16));
    EXPECT_TRUE(shows_text(screen, 26, 17, digits, 14));
    EXPECT_TRUE(is_blank(screen, 26, c.word_col - 1));
    EXPECT_TRUE(shows_text(screen, 26, c.word_col, "pistett\x84", 14));
    EXPECT_TRUE(is_blank(screen, 25, 14));
    EXPECT_TRUE(shows_only_disc(screen, 40, 30)) << "the rest of the play screen stays";
    EXPECT_EQ(console::display().current_color, 14);

    // The line x = 200 to 210 at y = 200, the top pixel row of row 26: the score line repaints
    // column 26, and column 27 too unless the score has one digit.
    const int last_col = c.word_col + 7;
    for (int x = 200; x <= 215; ++x) {
      const int col = x / 8 + 1;
      if (col <= last_col) continue;  // painted by the text, checked above
      EXPECT_EQ(pixel(screen, x, 200), x <= 210 ? 14 : 0) << "x " << x;
    }
    if (last_col == 26) {
      for (int y = 201; y < 208; ++y) {
        for (int x = 208; x < 216; ++x) EXPECT_EQ(pixel(screen, x, y), 0) << x << "," << y;
      }
    } else {
      EXPECT_TRUE(shows_char(screen, 26, 27, last_col == 27 ? 0x84 : 't', 14));
    }
  }
}

TEST(GameOverScript, TheProgramEndsAtTheNextKeyPressAfterTheEscThatEndedTheGame) {
  const auto run = testing_support::run_script(
      "clock 12:00:00.00\nkey 1\ntype 100\nkey enter\nwait 0.3\nkey esc\nwait 2\ntext\n"
      "key space\nwait 0.1\n");
  EXPECT_EQ(run.status, 0);
  const auto events = testing_support::event_lines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "exit 0 2.301") << "at the space, not at the Esc";
  const auto rows = testing_support::text_block(run.out, 0);
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows[24].substr(14, 9), "GAME OVER");
  EXPECT_EQ(rows[25].substr(11, 16), "Sait 0 pistett\u00e4");
}

}  // namespace
