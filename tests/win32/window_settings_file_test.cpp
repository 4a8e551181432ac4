// The remembered window settings on Windows: kept in %APPDATA%\Kiemura\window.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/window_settings.hpp"
#include "support/environment.hpp"
#include "support/scratch_dir.hpp"

namespace {

using app::RememberedWindow;

// The scratch folder stands in for APPDATA and has no Kiemura folder in it yet, so the first save
// has to make that folder as well as the file.
TEST(WindowsSettingsFile, KeptInTheApplicationDataFolder) {
  const testing_support::ScratchDir dir("win_settings");
  testing_support::Environment environment;
  environment.set("APPDATA", dir.path().string());
  const std::string path = app::remembered_window_path();
  EXPECT_EQ(path, dir.path().string() + "\\Kiemura\\window");

  std::ostringstream err;
  EXPECT_FALSE(app::load_remembered(path, err)) << "nothing kept yet";
  ASSERT_EQ(app::save_remembered(path, {1280, 960, true, false, false}), "");
  EXPECT_EQ(app::load_remembered(path, err), (RememberedWindow{1280, 960, true, false, false}));
  // Leaving out the last two values means not maximised and pause on. The save before had pause
  // off, so a value left over from it would show in the next load.
  ASSERT_EQ(app::save_remembered(path, {640, 480, false}), "") << "written over";
  EXPECT_EQ(app::load_remembered(path, err), (RememberedWindow{640, 480, false}));
  // One stream takes the messages of all three loads, so the first, with no file there, must have
  // been silent too.
  EXPECT_EQ(err.str(), "");
}

TEST(WindowsSettingsFile, AMissingApplicationDataFolderIsNotMadeUp) {
  const testing_support::ScratchDir dir("win_settings");
  testing_support::Environment environment;
  const std::string missing = (dir.path() / "gone").string();
  environment.set("APPDATA", missing);
  // A save may make the Kiemura folder but not the folder that APPDATA names.
  EXPECT_EQ(app::save_remembered(app::remembered_window_path(), {640, 480, false}),
            "there is no directory " + missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A relative folder is not taken: the known folder is asked instead.
  environment.set("APPDATA", "relative");
  // The known folder differs from one machine to another, so only the absence of the relative name
  // can be checked.
  EXPECT_EQ(app::remembered_window_path().find("relative"), std::string::npos);
}

}  // namespace
