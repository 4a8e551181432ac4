// The file writer on Windows: replacing a file again and again, keeping hard links (a copy in
// place, step by step), refusing read-only files, files in use, an input and what a stopped copy
// left, keeping the old file on failure, devices, and names that only UTF-8 (not the ANSI code
// page) can hold.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/whole_file.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using platform::CopyStep;
using platform::InputFile;
using platform::OnFailure;
using platform::OutputFile;
using platform::Targets;

// Binary mode keeps Windows from turning CR LF into LF or ending the text at a Ctrl+Z byte. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, closed at the end of the statement: the text is on disk and no handle
// is left open when a test goes on to write over the file.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Writes `text` to `path` whole; empty, or what went wrong.
std::string write_whole(const std::string& path, const std::string& text,
                        Targets targets = Targets::any, const std::vector<InputFile>& inputs = {}) {
  // OutputFile is a stream buffer, so a temporary ostream over it does the writing. The state of
  // that stream is not looked at: a problem shows only in what open or commit returns, and a
  // refused open returns before anything is written.
  OutputFile file;
  if (std::string problem = file.open(path, targets, inputs); !problem.empty()) return problem;
  std::ostream(&file) << text;
  return file.commit();
}

// A directory is listed in no particular order, so the names are sorted to be compared with a
// fixed list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsFiles, AFileIsReplacedAgainAndAgainWithNothingLeftBeside) {
  const testing_support::ScratchDir dir("win_files");
  const std::string path = (dir.path() / "shot.png").string();
  // The lengths go 5, 14, 1: the last text is shorter than the one before it, so old bytes left at
  // the end would show.
  for (const std::string text : {"first", "second, longer", "3"}) {
    ASSERT_EQ(write_whole(path, text), "");
    EXPECT_EQ(contents(path), text);
  }
  // A name relative to the working directory, as a script's shot gives it.
  const fs::path old_directory = fs::current_path();
  // The working directory belongs to the whole process, and Windows does not delete a folder that
  // is one. It is put back before the scratch folder goes, and the check in between is an EXPECT,
  // which does not leave the test early.
  fs::current_path(dir.path());
  EXPECT_EQ(write_whole("shot.png", "relative"), "");
  fs::current_path(old_directory);
  EXPECT_EQ(contents(path), "relative");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"shot.png"}));
}

// Putting a new file under the name a.rec would leave b.rec with the old contents. Both names can
// show the new text only if the bytes are written into the file they share.
TEST(WindowsFiles, EveryHardLinkSeesTheNewContents) {
  const testing_support::ScratchDir dir("win_files");
  put(dir.path() / "a.rec", "old contents");
  fs::create_hard_link(dir.path() / "a.rec", dir.path() / "b.rec");
  ASSERT_EQ(write_whole((dir.path() / "a.rec").string(), "new"), "");
  EXPECT_EQ(contents(dir.path() / "a.rec"), "new");
  EXPECT_EQ(contents(dir.path() / "b.rec"), "new");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.rec", "b.rec"}));
}

// The observer is a plain function with no state of its own, so the steps gather in a variable of
// the file, which a test has to clear before it starts.
std::vector<CopyStep> steps_seen;
void note_step(CopyStep step) { steps_seen.push_back(step); }

TEST(WindowsFiles, ACopyInPlaceGoesThroughItsStepsAndCutsTheOldTail) {
  const testing_support::ScratchDir dir("win_files");
  put(dir.path() / "a.rec", "a much longer old content");
  // The second name is what makes the write a copy in place, the case in which steps are reported.
  fs::create_hard_link(dir.path() / "a.rec", dir.path() / "b.rec");
  steps_seen.clear();
  platform::observe_copy_steps(note_step);
  const std::string problem = write_whole((dir.path() / "a.rec").string(), "short");
  // Taken off before the first ASSERT, so that a failure here cannot leave the observer on for
  // later tests.
  platform::observe_copy_steps(nullptr);
  ASSERT_EQ(problem, "");
  // The cut comes last: "short" covers the first 5 of the 25 old bytes, and the other 20 go only
  // after the new ones are written.
  EXPECT_EQ(steps_seen, (std::vector<CopyStep>{CopyStep::named, CopyStep::room_made,
                                               CopyStep::written, CopyStep::cut}));
  EXPECT_EQ(contents(dir.path() / "b.rec"), "short");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.rec", "b.rec"}));
}

TEST(WindowsFiles, AnInputAndWhatAStoppedCopyLeftAreNotWrittenOver) {
  const testing_support::ScratchDir dir("win_files");
  const fs::path recording = dir.path() / "game.rec";
  put(recording, "the game");
  fs::create_hard_link(recording, dir.path() / "other-name.rec");
  // The input is known by the file it is and not by its name, so the hard link other-name.rec is
  // refused as well. The message still gives the name under which the input was registered.
  const auto input = platform::input_file(recording.string(), "the recording");
  ASSERT_TRUE(input);
  for (const fs::path& name : {recording, dir.path() / "other-name.rec"}) {
    EXPECT_EQ(write_whole(name.string(), "x", Targets::any, {*input}),
              "cannot write " + name.string() + ": it is the same file as the recording " +
                  recording.string());
  }
  // An input bars only its own file: a new name in the same folder is written as usual.
  EXPECT_EQ(write_whole((dir.path() / "new.gif").string(), "gif", Targets::any, {*input}), "");
  EXPECT_EQ(contents(recording), "the game");

  // Made by hand, this is the state after a copy in place was stopped: the whole new contents
  // beside the target, under its name with .part added.
  const fs::path part = dir.path() / "game.rec.part";
  put(part, "the whole new game");
  const std::string left = part.string() + " is left from a copy into " + recording.string() +
                           " that was stopped: " + recording.string() + " may be damaged, and " +
                           part.string() + " holds the whole file that was being written";
  EXPECT_EQ(platform::interrupted_copy(recording.string()), left);
  // No inputs are passed this time, so the leftover alone causes the refusal.
  EXPECT_EQ(write_whole(recording.string(), "x"),
            "cannot write " + recording.string() + ": " + left);
  // The leftover may be the only whole copy, so the refused write must not have used its name for
  // a new one.
  EXPECT_EQ(contents(part), "the whole new game");
}

TEST(WindowsFiles, AReadOnlyFileOrOneInUseIsRefusedAndKept) {
  const testing_support::ScratchDir dir("win_files");
  const fs::path read_only = dir.path() / "read-only.png";
  put(read_only, "kept");
  ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string refused = write_whole(read_only.string(), "new");
  EXPECT_EQ(refused, "cannot write " + read_only.string() + ": Permission denied");
  EXPECT_EQ(contents(read_only), "kept");
  // Windows does not delete a file with the read-only attribute, so it is taken off before the
  // scratch folder is cleared.
  SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);

  const fs::path in_use = dir.path() / "in-use.png";
  put(in_use, "kept too");
  // A share mode of 0 shuts out every other open of the file, for reading, writing or deleting,
  // for as long as the handle lives. The contents can therefore be read only after CloseHandle.
  HANDLE held = CreateFileW(in_use.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(write_whole(in_use.string(), "new"),
            "cannot write " + in_use.string() + ": the file is in use by another program");
  CloseHandle(held);
  EXPECT_EQ(contents(in_use), "kept too");
  // Neither refusal left a temporary file behind.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in-use.png", "read-only.png"}));
}

TEST(WindowsFiles, AnUnfinishedWriteKeepsTheOldFileOrTakesAFreeName) {
  const testing_support::ScratchDir dir("win_files");
  const fs::path old_file = dir.path() / "game.rec";
  put(old_file, "the old game");
  {
    OutputFile file;
    ASSERT_EQ(file.open(old_file.string()), "");
    std::ostream(&file) << "half a game" << std::flush;
    // With an old file under the name, commit_unfinished leaves that file alone and returns a
    // message saying where the half is kept. The test does not fix that name: it checks the
    // message up to there and then counts the files.
    const std::string kept = file.commit_unfinished();
    EXPECT_NE(kept.find("game.rec is left as it was; what was written is kept in "),
              std::string::npos)
        << kept;
  }
  EXPECT_EQ(contents(old_file), "the old game");
  EXPECT_EQ(names_in(dir.path()).size(), 2U) << "the old file and the kept one";

  const fs::path free_name = dir.path() / "new.rec";
  OutputFile file;
  ASSERT_EQ(file.open(free_name.string()), "");
  std::ostream(&file) << "half a game" << std::flush;
  // Nothing stands under this name, so the half takes it and there is nothing to report.
  EXPECT_EQ(file.commit_unfinished(), "");
  EXPECT_EQ(contents(free_name), "half a game");

  OutputFile discarded;
  ASSERT_EQ(discarded.open(old_file.string()), "");
  std::ostream(&discarded) << "never seen";
  discarded.discard();
  EXPECT_EQ(contents(old_file), "the old game");
  // The three are game.rec, the half kept beside it and new.rec; the discarded write adds none.
  EXPECT_EQ(names_in(dir.path()).size(), 3U);
}

TEST(WindowsFiles, TheNullDeviceIsWrittenDirectlyAndRefusedWhereAFileIsWanted) {
  // NUL is a device in whichever folder it is named, and nothing can be read back from it, so the
  // empty problem is all there is to check.
  EXPECT_EQ(write_whole("NUL", "nothing"), "");
  EXPECT_EQ(write_whole("NUL", "nothing", Targets::regular_only),
            "cannot write NUL: not a regular file");
}

TEST(WindowsFiles, NamesOutsideTheAnsiCodePageAndDirectories) {
  const testing_support::ScratchDir dir("win_files");
  // "käärme ☃.png" in UTF-8: the snowman has no place in any ANSI code page.
  const std::string name = "k\xC3\xA4\xC3\xA4rme \xE2\x98\x83.png";
  const std::string path = dir.path().string() + "\\" + name;
  ASSERT_EQ(write_whole(path, "snow"), "");
  // Looked up by its UTF-16 name: had the writer taken the bytes for ANSI text, the file would
  // have another name and this would read as empty.
  EXPECT_EQ(contents(dir.path() / fs::u8path(name)), "snow");

  fs::create_directory(dir.path() / "taken.png");
  const std::string taken = (dir.path() / "taken.png").string();
  EXPECT_EQ(write_whole(taken, "x"), "cannot write " + taken + ": Is a directory");
  // The missing folder is reported and not made.
  const std::string nowhere = (dir.path() / "no-such-folder" / "x.png").string();
  EXPECT_EQ(write_whole(nowhere, "x"), "cannot write " + nowhere + ": No such file or directory");
}

}  // namespace
