// Whole games through the scripted mode, as a player sees them: "1" on either menu, the speed
// prompt over the menu screen, the play screen, steering, and the game-over screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scripted.hpp"

namespace {

using testing_support::check_golden;
using testing_support::event_lines;
using testing_support::read_golden;
using testing_support::run_script;
using testing_support::text_block;

// Each test hands a short key script to run_script and judges only what comes back: the exit
// status, the error text and one output that carries both dumped screens and event lines.
// text_block cuts a screen out of that output as rows, and event_lines cuts out the events. The
// tests share no state, so every script starts again from the title screen.
TEST(GameScripts, WholeGamesMatchTheirGoldenScreens) {
  for (const std::string name : {"game_straight_down", "game_from_help", "game_turns"}) {
    SCOPED_TRACE(name);
    const auto run = run_script(read_golden(name + ".script"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    check_golden(name + ".screen", run.out);
    // rfind with position 0 matches only at the start, so this is a prefix test. A script that
    // merely runs out ends with a "running" event instead, as in the last test below.
    EXPECT_EQ(event_lines(run.out).back().rfind("exit 0 ", 0), 0u) << "ended by its last key";
  }
}

TEST(GameScripts, ThePromptIsPrintedOverTheMenuScreenThatIsShowing) {
  const std::string prompt = "Anna madon nopeus (1-100) :";
  {
    const auto run = run_script("key 1\nwait 0.1\ntext\n");
    const auto rows = text_block(run.out, 0);
    // The rows are indexed directly below, so a dump of another size has to stop the test here.
    ASSERT_EQ(rows.size(), 60u);
    // The prompt takes columns 4 to 30 and the menu text starts at column 44, so both can be read
    // on the same screen.
    EXPECT_EQ(rows[4].substr(4, prompt.size()), prompt);
    EXPECT_EQ(rows[2].substr(44, 8), "Kiemura ") << "the title screen stays under it";
    EXPECT_EQ(rows[0].substr(0, 3), " 0 ");
  }
  {
    const auto run = run_script("key 2\nwait 0.1\nkey 1\nwait 0.1\ntext\n");
    const auto rows = text_block(run.out, 0);
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(rows[4].substr(4, prompt.size()), prompt);
    EXPECT_EQ(rows[11].substr(44, 14), "Peli on tehty ") << "the help screen stays under it";
  }
}

TEST(GameScripts, TheSetUpClearsTheScreenAndShowsThePanelTheBoxTheFoodAndTheScore) {
  const auto run = run_script("key 2\nkey 1\ntype 50\nkey enter\nwait 0.05\ntext\n");
  const auto rows = text_block(run.out, 0);
  ASSERT_EQ(rows.size(), 60u);
  // The whole row of 2 + 78 = 80 columns is compared, so any leftover character fails.
  EXPECT_EQ(rows[0], " 0" + std::string(78, ' ')) << "the score, and no banner";
  EXPECT_EQ(rows[2].substr(44, 11), "Kiemura 1.0");
  EXPECT_EQ(rows[4].substr(38), std::string(6, ' ') + "1. Aloita peli" + std::string(22, ' '))
      << "the prompt is gone";
  EXPECT_EQ(rows[6].substr(44, 10), "3. Lopetus");
  // Row 11 is where the help screen puts "Peli on tehty". Opening help with key 2 before starting
  // gives this check something that must have been cleared.
  EXPECT_EQ(rows[11].find("Peli"), std::string::npos) << "the help text is gone";
  int marks = 0;
  for (const auto& row : rows) {
    // Counts every occurrence, even several in one row, by searching again from just past the last
    // match.
    for (std::size_t at = row.find("\u00b0"); at != std::string::npos;
         at = row.find("\u00b0", at + 1)) {
      ++marks;
    }
  }
  EXPECT_EQ(marks, 1);
  const auto events = event_lines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().rfind("beep ", 0), 0u) << "one beep, for the first food";
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("beep ", 0) == 0; }),
            1);
}

TEST(GameScripts, MenuKeysDoNothingDuringPlay) {
  // "3" and "2" during play are taken and ignored: the game goes on until the wall.
  const auto run = run_script("key 1\ntype 101\nkey enter\nwait 0.02\nkey 3 2\nwait 1\ntext\n");
  const auto rows = text_block(run.out, 0);
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows[24].substr(14, 9), "GAME OVER");
  // The waits add up to 1.02 seconds and nothing quits the program, so the last event reports it
  // still running on the game-over screen.
  EXPECT_EQ(event_lines(run.out).back(), "running 1.021");
}

}  // namespace
