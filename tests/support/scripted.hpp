// Test helpers: in-process scripted runs, their text blocks and golden files.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ScriptRun {
  int status = -1;
  std::string out;  // the event lines and text blocks
  std::string err;
};

// Runs the whole program headless on the script, in this process.
ScriptRun run_script(const std::string& script);

// The rows of the n-th (0-based) `text` block of a run's output; empty when there is none.
std::vector<std::string> text_block(const std::string& out, int n);

// The event lines of a run that are not part of a text block.
std::vector<std::string> event_lines(const std::string& out);

// Checks `actual` against tests/golden/NAME, adding a failure with a line diff when they differ
// or the file cannot be read. With KIEMURA_REGENERATE=1 in the environment the golden file is
// rewritten instead and the test is skipped with a message, or fails if the write fails.
void check_golden(const std::string& name, const std::string& actual);
// The same for the golden file at `path`.
void check_golden_file(const std::string& path, const std::string& actual);

// The contents of tests/golden/NAME; a failure is added when it cannot be read.
std::string read_golden(const std::string& name);

}  // namespace testing_support
