// The file writer's copy in place, for a target with other hard links: the old content's tail
// goes, a full disk leaves the old file as it was, a file system without a reservation of its
// own (ext2) still gets the file, and a writer killed at any step leaves the whole new file
// where the next run names it.
#include "platform/whole_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "app/window_settings.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using platform::CopyStep;
using platform::OnFailure;
using platform::OutputFile;
using testing_support::file_contents;
using testing_support::names_in;

// Writes `text` to `path` through the writer; empty, or what went wrong.
std::string write_file(const fs::path& path, const std::string& text,
                       OnFailure on_failure = OnFailure::discard) {
  OutputFile file;
  if (std::string problem = file.open(path.string()); !problem.empty()) return problem;
  std::ostream(&file) << text;
  return file.commit(on_failure);
}

// A file with a second name, so that a new file in its place would lose a link.
void linked_file(const fs::path& path, const fs::path& other, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  fs::create_hard_link(path, other);
}

class CopyInPlace : public ::testing::Test {
 protected:
  testing_support::ScratchDir scratch_{"kiemura_whole_file"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(CopyInPlace, BothNamesHoldExactlyTheNewContentWhetherItIsLongerOrShorter) {
  const std::string longer(10000, 'L');
  for (const std::string& old_text : {std::string("short\n"), longer}) {
    for (const std::string& new_text : {std::string("new content\n"), longer + "\n"}) {
      SCOPED_TRACE(std::to_string(old_text.size()) + " -> " + std::to_string(new_text.size()));
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      linked_file(dir_ / "file", dir_ / "other-name", old_text);
      ASSERT_EQ(write_file(dir_ / "file", new_text), "");
      EXPECT_EQ(file_contents(dir_ / "file"), new_text);
      EXPECT_EQ(fs::hard_link_count(dir_ / "file"), 2U);
      EXPECT_EQ(file_contents(dir_ / "other-name"), new_text);
      EXPECT_EQ(names_in(dir_), (std::set<std::string>{"file", "other-name"}));
    }
  }
}

// The step at which the copying child kills itself.
CopyStep stop_at = CopyStep::named;

void kill_at_step(CopyStep step) {
  if (step == stop_at) std::raise(SIGKILL);
}

// Killed at each step of the copy, the writer leaves either the old file or the new one whole
// under its names, and the whole new file in NAME.part beside it, which the next writer and
// reader name instead of writing over it.
TEST_F(CopyInPlace, AWriterKilledAtAnyStepLeavesTheWholeNewFileWhereTheNextRunNamesIt) {
  const std::string old_text = "the older recording, longer than the new one\n";
  const std::string new_text = "the newer one\n";
  struct Case {
    CopyStep step;
    std::string file;  // what the target holds then
  };
  const Case cases[] = {
      {CopyStep::named, old_text},
      {CopyStep::room_made, old_text},
      {CopyStep::written, new_text + old_text.substr(new_text.size())},
      {CopyStep::cut, new_text},
  };
  const fs::path file = dir_ / "game.rec";
  const fs::path part = dir_ / "game.rec.part";
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    linked_file(file, dir_ / "other-name.rec", old_text);
    stop_at = c.step;
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      platform::observe_copy_steps(kill_at_step);
      write_file(file, new_text);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(file_contents(file), c.file);
    EXPECT_EQ(file_contents(dir_ / "other-name.rec"), c.file);
    EXPECT_EQ(file_contents(part), new_text);
    EXPECT_EQ(names_in(dir_),
              (std::set<std::string>{"game.rec", "other-name.rec", "game.rec.part"}));
    const std::string left = part.string() + " is left from a copy into " + file.string() +
                             " that was stopped: " + file.string() + " may be damaged, and " +
                             part.string() + " holds the whole file that was being written";
    EXPECT_EQ(platform::interrupted_copy(file.string()), left);
    // Through a symbolic link too: the copy went into the file the link leads to.
    fs::create_symlink(file, dir_ / "link.rec");
    EXPECT_EQ(platform::interrupted_copy((dir_ / "link.rec").string()),
              part.string() + " is left from a copy into " + (dir_ / "link.rec").string() +
                  " that was stopped: " + (dir_ / "link.rec").string() + " may be damaged, and " +
                  part.string() + " holds the whole file that was being written");
    fs::remove(dir_ / "link.rec");
    EXPECT_EQ(write_file(file, "a third\n"), "cannot write " + file.string() + ": " + left);
    EXPECT_EQ(file_contents(part), new_text);
    // Once the user has taken what it holds, the file is written again.
    fs::remove(part);
    EXPECT_EQ(platform::interrupted_copy(file.string()), "");
    EXPECT_EQ(write_file(file, "a third\n"), "");
    EXPECT_EQ(file_contents(dir_ / "other-name.rec"), "a third\n");
  }
}

// An ext2 file system of its own, loop-mounted: no fallocate(2) there, as on the disks where
// glibc's emulation of posix_fallocate wrote into the old file. 1 KiB blocks, none reserved.
class Ext2 : public CopyInPlace {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const fs::path image = dir_ / "ext2.img";
    std::ofstream(image, std::ios::binary).close();
    fs::resize_file(image, 2 * 1024 * 1024);
    const auto made = testing_support::run_child(
        {"/usr/sbin/mke2fs", "-q", "-t", "ext2", "-b", "1024", "-m", "0", "-F", image.string()});
    if (made.exit_status != 0) GTEST_SKIP() << "mke2fs: " << made.err;
    fs::create_directory(mount_);
    const auto mounted = testing_support::run_child(
        {"/usr/bin/mount", "-t", "ext2", "-o", "loop", image.string(), mount_.string()});
    if (mounted.exit_status != 0) GTEST_SKIP() << "cannot loop-mount: " << mounted.err;
    mounted_ = true;
    fs::remove_all(mount_ / "lost+found");
  }
  void TearDown() override {
    if (!mounted_) return;
    const auto unmounted = testing_support::run_child({"/usr/bin/umount", mount_.string()});
    EXPECT_EQ(unmounted.exit_status, 0) << unmounted.err;
  }

  // Takes all the free room but `spare` bytes.
  void fill_but(std::size_t spare) {
    std::ofstream(mount_ / "spare", std::ios::binary) << std::string(spare, 's');
    const int filler = ::open((mount_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(1024, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(filler);
    fs::remove(mount_ / "spare");
  }

  const fs::path mount_ = dir_ / "mnt";
  bool mounted_ = false;
};

TEST_F(Ext2, OnAFullDiskTheOldFileIsLeftAsItWasAndTheMessageSaysSo) {
  const std::string old_text = "kiemura-recording 2\nan older recording of ninety bytes or so\n";
  const std::string new_text(6 * 1024, 'n');  // room for the temporary file, not for both
  const fs::path file = mount_ / "game.rec";
  linked_file(file, mount_ / "other-name.rec", old_text);
  fill_but(8 * 1024);
  for (const OnFailure on_failure : {OnFailure::discard, OnFailure::keep_what_was_written}) {
    SCOPED_TRACE(on_failure == OnFailure::discard ? "discard" : "keep");
    OutputFile writer;
    ASSERT_EQ(writer.open(file.string()), "");
    const std::string temporary = writer.temporary_path();
    std::ostream(&writer) << new_text;
    const std::string said = writer.commit(on_failure);
    const std::string left_as_it_was = "cannot write " + file.string() +
                                       ": No space left on device; " + file.string() +
                                       " is left as it was";
    std::set<std::string> want = {"game.rec", "other-name.rec", "filler"};
    if (on_failure == OnFailure::discard) {
      EXPECT_EQ(said, left_as_it_was);
    } else {
      EXPECT_EQ(said, left_as_it_was + "; the whole file is in " + temporary);
      EXPECT_EQ(file_contents(temporary), new_text);
      want.insert(fs::path(temporary).filename().string());
    }
    EXPECT_EQ(file_contents(file), old_text);
    EXPECT_EQ(file_contents(mount_ / "other-name.rec"), old_text);
    EXPECT_EQ(names_in(mount_), want);
  }
}

TEST_F(Ext2, SettingsOverAHardLinkAreKeptAndLeaveNoTemporaryFile) {
  const fs::path directory = mount_ / "kiemura";
  fs::create_directory(directory);
  const fs::path path = directory / "window";
  ASSERT_EQ(app::save_remembered(path.string(), {1280, 960, true, true, false}), "");
  fs::create_hard_link(path, directory / "also-window");
  // Shorter than the old content (where the emulated reservation read the old blocks through a
  // descriptor open for writing only), then longer.
  for (const app::RememberedWindow& window :
       {app::RememberedWindow{800, 600, false}, app::RememberedWindow{1920, 1080, true, true}}) {
    ASSERT_EQ(app::save_remembered(path.string(), window), "");
    const std::string want = app::format_remembered(window);
    EXPECT_EQ(file_contents(path), want);
    EXPECT_EQ(file_contents(directory / "also-window"), want);
    EXPECT_EQ(names_in(directory), (std::set<std::string>{"window", "also-window"}));
  }
}

}  // namespace
