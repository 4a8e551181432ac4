// The best games on Windows in a Local AppData folder whose name no ANSI code page holds: every
// call of the folder takes its path in UTF-16.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "app/best_games.hpp"
#include "app/scores_mode.hpp"
#include "platform/win32/wide_text.hpp"
#include "support/environment.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(WindowsBestGames, KeptAndListedInAFolderOutsideTheAnsiCodePage) {
  const testing_support::ScratchDir dir("win_best");
  testing_support::Environment environment;
  environment.unset("LOCALAPPDATA");  // and put back as it was at the end
  // "käärme ☃" in UTF-8: the snowman has no place in any ANSI code page.
  const std::string data = dir.path().string() + "\\k\xC3\xA4\xC3\xA4rme \xE2\x98\x83";
  ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", platform::win32::wide(data).c_str()), 0);
  const std::string folder = data + "\\Kiemura";
  EXPECT_EQ(app::best_games_folder(), folder);

  std::ostringstream out, err;
  ASSERT_EQ(
      app::keep_recordings({KIEMURA_TEST_DIR "/recordings/turn_into_the_top_wall.rec"}, out, err),
      0)
      << err.str();
  EXPECT_TRUE(fs::is_directory(fs::u8path(folder)));
  EXPECT_NE(out.str().find("kept as number 1 of all and 1 at its speed: " + folder + "\\game-"),
            std::string::npos)
      << out.str();
  // Found again by the next look, its index whole.
  std::ostringstream listed, said;
  EXPECT_EQ(app::print_scores(std::nullopt, listed, said), 0);
  EXPECT_EQ(said.str(), "");
  EXPECT_NE(listed.str().find("  " + folder + "\\game-"), std::string::npos) << listed.str();
  EXPECT_TRUE(fs::is_regular_file(fs::u8path(folder + "\\index")));
}

}  // namespace
