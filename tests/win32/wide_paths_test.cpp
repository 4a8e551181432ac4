// The files that the user names, in a folder whose name no ANSI code page holds: a recording
// replayed, kept and loaded to be watched, and a script run, each opened by its UTF-16 name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/record_mode.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::run_child;

const std::string kRecording = KIEMURA_TEST_DIR "/recordings/turn_into_the_top_wall.rec";
const std::string kScript = KIEMURA_TEST_DIR "/golden/game_turns.script";

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "käärme ☃" in UTF-8: the snowman has no place in any ANSI code page.
constexpr const char* kFolderName = "k\xC3\xA4\xC3\xA4rme \xE2\x98\x83";

// A folder named kFolderName in `dir` with the recording and the script in it, under names of
// the same kind; the UTF-8 paths of the two.
struct WideFiles {
  std::string recording;
  std::string script;
};
WideFiles put_wide_files(const fs::path& dir) {
  const std::string folder = dir.string() + "\\" + kFolderName;
  fs::create_directory(fs::u8path(folder));
  const WideFiles files{folder + "\\" + kFolderName + ".rec",
                        folder + "\\" + kFolderName + ".script"};
  fs::copy_file(kRecording, fs::u8path(files.recording));
  fs::copy_file(kScript, fs::u8path(files.script));
  return files;
}

TEST(WindowsWidePaths, ARecordingIsReplayedKeptAndLoadedForWatching) {
  const testing_support::ScratchDir dir("win_wide");
  const WideFiles files = put_wide_files(dir.path());

  const auto replayed = run_child({KIEMURA_BINARY, "--replay", files.recording});
  EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(replayed.out, run_child({KIEMURA_BINARY, "--replay", kRecording}).out);

  testing_support::ChildOptions options;
  options.environment = {"LOCALAPPDATA=" + dir.path().string()};
  const auto kept = run_child({KIEMURA_BINARY, "--keep", files.recording}, "", options);
  EXPECT_EQ(kept.exit_status, 0) << kept.err;
  EXPECT_NE(kept.out.find("kept as number 1 of all"), std::string::npos) << kept.out;

  // What --watch plays in the window, loaded as it loads it.
  std::ostringstream err;
  const auto watched = app::load_recording_file(files.recording, err);
  EXPECT_TRUE(watched.has_value()) << err.str();
  EXPECT_EQ(err.str(), "");
}

TEST(WindowsWidePaths, AScriptIsRun) {
  const testing_support::ScratchDir dir("win_wide");
  const WideFiles files = put_wide_files(dir.path());
  const auto from_file = run_child({KIEMURA_BINARY, "--script", files.script});
  EXPECT_EQ(from_file.exit_status, 0) << from_file.err;
  EXPECT_EQ(from_file.err, "");
  // The same bytes as the script gives on standard input.
  const auto from_input = run_child({KIEMURA_BINARY, "--script", "-"}, contents(kScript));
  EXPECT_NE(from_input.out, "");
  // Compared whole without printing both screens.
  EXPECT_TRUE(from_file.out == from_input.out) << "the outputs differ";
}

}  // namespace
