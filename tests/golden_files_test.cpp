// The golden-file checks the screen tests rely on: a missing or differing file fails, and
// regenerating skips the comparison with a message or fails when the file cannot be written.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scripted.hpp"

namespace {

using testing_support::check_golden_file;
using testing_support::read_golden;

// The fixture gives each test an empty scratch directory, where it writes a golden file and runs
// check_golden_file against it. Failures the check is meant to report are caught by the gtest-spi
// tools, so they count as results and do not fail the test itself. KIEMURA_REGENERATE switches the
// check from comparing to rewriting; it belongs to the whole process, so it is cleared after each
// test.
class GoldenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A run that died before TearDown may have left files under the same process number.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ::unsetenv("KIEMURA_REGENERATE");
    std::filesystem::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& contents) const {
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // a check reads them.
    std::ofstream(path(name), std::ios::binary) << contents;
  }
  // A file that cannot be opened gives an empty string here, not a failure.
  std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The process number keeps test processes running at the same time out of each other's files.
  const std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                                     ("kiemura_golden_test_" + std::to_string(::getpid()));
};

TEST_F(GoldenFiles, AMissingFileFails) {
  // The expected text is empty too, so a missing file must not pass for an empty one.
  EXPECT_NONFATAL_FAILURE(check_golden_file(path("none.screen"), ""), "cannot read");
  EXPECT_NONFATAL_FAILURE(read_golden("no-such-file.script"), "cannot read golden/no-such-file");
}

TEST_F(GoldenFiles, ADifferenceFailsWithTheLinesThatDiffer) {
  write("a.screen", "same\nwant\n");
  // Called outside the macro, so a failure on equal contents would fail this test.
  check_golden_file(path("a.screen"), "same\nwant\n");
  EXPECT_NONFATAL_FAILURE(check_golden_file(path("a.screen"), "same\ngot\n"),
                          "line 2\n  want |want|\n  got  |got|");
  EXPECT_NONFATAL_FAILURE(check_golden_file(path("a.screen"), "same\n"), "got  |<none>|");
}

TEST_F(GoldenFiles, RegeneratingRewritesTheFileAndSkipsTheComparison) {
  write("a.screen", "old\n");
  ::setenv("KIEMURA_REGENERATE", "1", 1);
  ::testing::TestPartResultArray results;
  {
    // A skip is not a failure, so EXPECT_NONFATAL_FAILURE cannot catch it, and uncaught it would
    // mark this test as skipped. The block ends the interception before the assertions that
    // follow.
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    check_golden_file(path("a.screen"), "new\n");
  }
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("rewrote"), std::string::npos);
  EXPECT_EQ(contents("a.screen"), "new\n");
  EXPECT_FALSE(std::filesystem::exists(path("a.screen.part")));
}

TEST_F(GoldenFiles, RegeneratingFailsWhenTheFileCannotBeWritten) {
  ::setenv("KIEMURA_REGENERATE", "1", 1);
  // SetUp does not make this subdirectory, so opening a file in it fails.
  EXPECT_NONFATAL_FAILURE(check_golden_file(path("no-such-dir/a.screen"), "new\n"), "cannot write");
}

}  // namespace
