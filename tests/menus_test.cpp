// The title and help screens as a user sees them: their read-back text, their colours and
// pixels, and the three menu keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/png_file.hpp"
#include "support/scripted.hpp"

namespace {

using testing_support::check_golden;
using testing_support::event_lines;
using testing_support::read_golden;
using testing_support::run_script;
using testing_support::text_block;

// Ends each row with a newline, the last one too, so the result can be compared with a golden
// file's whole text; no rows give an empty string.
std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

// Colours as 0xRRGGBB.
constexpr std::uint32_t kBlack = 0x000000, kRed = 0xAA0000, kWhite = 0xFFFFFF;

TEST(Menus, TitleScreenMatchesGoldenAndIgnoresOtherKeys) {
  const auto run = run_script(read_golden("title.script"));
  EXPECT_EQ(run.status, 0);
  const auto first = joined(text_block(run.out, 0));
  check_golden("title.screen", first);
  // The second read-back is held against the first, so a key that altered the picture between them
  // shows here even when the golden file matches.
  EXPECT_EQ(joined(text_block(run.out, 1)), first);
  EXPECT_EQ(event_lines(run.out).back(), "running 0.101");
}

TEST(Menus, HelpScreenMatchesGoldenAndIsRedrawnOnEveryTwo) {
  const auto run = run_script(read_golden("help.script"));
  const auto first = joined(text_block(run.out, 0));
  check_golden("help.screen", first);
  EXPECT_EQ(joined(text_block(run.out, 1)), first);
}

TEST(Menus, TheTwoScreensAndTheEndAsTheUserSeesThem) {
  const auto run = run_script("text\nkey 2\nwait 0.1\ntext\nkey 3\nwait 0.1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(joined(text_block(run.out, 0)), read_golden("title.screen"));
  EXPECT_EQ(joined(text_block(run.out, 1)), read_golden("help.screen"));
  // A search limited to position 0 is a starts-with test: the first block must open the output,
  // stamped one millisecond in. The 0.1 wait then puts the second at 0.101.
  EXPECT_EQ(run.out.rfind("text 0.001\n", 0), 0u);
  EXPECT_NE(run.out.find("\ntext 0.101\n"), std::string::npos);
  EXPECT_EQ(event_lines(run.out), (std::vector<std::string>{"exit 0 0.101"}));
}

TEST(Menus, ThreeEndsFromEitherScreenAtOnce) {
  for (const std::string keys : {"3", "2 3", "2 2 2 3"}) {
    SCOPED_TRACE(keys);
    const auto run = run_script("key " + keys + "\nwait 5\n");
    EXPECT_EQ(run.status, 0);
    // One poll a key: each menu key is taken by the pass that reads it.
    const int polls = static_cast<int>((keys.size() + 1) / 2);
    // For "2 2 2 3" the length is 7, so polls is (7 + 1) / 2 = 4 and the whole output must be
    // "exit 0 0.004". Exact equality also shows that the five-second wait is not sat out. The
    // single digit after "0.00" holds for up to nine keys.
    EXPECT_EQ(run.out, "exit 0 0.00" + std::to_string(polls) + "\n");
  }
}

TEST(Menus, ManyHelpRedrawsDoNotExhaustAnything) {
  std::string script;
  for (int i = 0; i < 2000; ++i) script += "key 2\nwait 0.001\n";
  script += "key 3\nwait 1\n";
  const auto run = run_script(script);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(event_lines(run.out).back().rfind("exit 0 ", 0), 0u);
}

TEST(Menus, ShotShowsTheRedBoxAndWhiteTextOnBlack) {
  const auto path = (std::filesystem::temp_directory_path() / "kiemura_menus_title.png").string();
  // A picture left by an earlier run must not pass for this run's.
  std::filesystem::remove(path);
  const auto run = run_script("shot " + path + "\nkey 2\nwait 0.1\nshot " + path + ".help\n");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& shot : {path, path + ".help"}) {
    SCOPED_TRACE(shot);
    const auto image = testing_support::read_png(shot);
    ASSERT_EQ(image.height, 480);
    ASSERT_EQ(image.width, 640);
    // Starts below the top text row, whose white pixels would fail the two-colour check.
    for (int y = 9; y < 480; ++y) {
      for (int x = 0; x < 320; ++x) {
        // The outline is one pixel thick: (7, 15) is a red corner, while (7, 14) and (8, 16) must
        // be black.
        const bool outline = ((x == 7 || x == 300) && y >= 15 && y <= 457) ||
                             ((y == 15 || y == 457) && x >= 7 && x <= 300);
        ASSERT_EQ(image.at(x, y), outline ? kRed : kBlack) << x << "," << y;
      }
    }
    // The "0" of row 1, column 2 is bright white and the only colour in its cell.
    int white = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 8; x < 16; ++x) {
        EXPECT_TRUE(image.at(x, y) == kWhite || image.at(x, y) == kBlack);
        white += image.at(x, y) == kWhite;
      }
    }
    // More than 8 of the cell's 64 pixels rules out a blank cell without fixing the glyph's shape.
    EXPECT_GT(white, 8);
    // A failed ASSERT above returns before this, leaving the picture on disk to look at.
    std::filesystem::remove(shot);
  }
}

}  // namespace
