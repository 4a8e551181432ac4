// Test helpers: in-process scripted runs, their text blocks and golden files.
#include "support/scripted.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/run.hpp"
#include "platform/whole_file.hpp"

namespace testing_support {
namespace {

// Turns one headless run into strings a test can compare: run_script collects the status and both
// outputs, text_block and event_lines split the output into 60-row screens and the lines between
// them, and the golden checks hold a result against a stored file. Whether a golden file is
// compared or rewritten is decided on each call from the environment.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string golden_path(const std::string& name) {
  return std::string(KIEMURA_TEST_DIR) + "/golden/" + name;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  // An empty file gives an empty string here; nullopt is kept for a file that cannot be opened.
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace

ScriptRun run_script(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out, err;
  ScriptRun run;
  run.status = app::run_script(in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<std::string> text_block(const std::string& out, int n) {
  const auto lines = lines_of(out);
  int seen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("text ", 0) != 0) continue;
    if (seen++ == n && i + 60 < lines.size() + 1) {
      return {lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
              lines.begin() + static_cast<std::ptrdiff_t>(i + 61)};
    }
    i += 60;
  }
  return {};
}

std::vector<std::string> event_lines(const std::string& out) {
  const auto lines = lines_of(out);
  std::vector<std::string> events;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("text ", 0) == 0) {
      // The rows are skipped unseen; the loop's own step then moves past the last of them.
      i += 60;
      continue;
    }
    events.push_back(lines[i]);
  }
  return events;
}

std::string read_golden(const std::string& name) {
  auto contents = read_file(golden_path(name));
  if (!contents) ADD_FAILURE() << "cannot read golden/" << name;
  return contents.value_or("");
}

void check_golden(const std::string& name, const std::string& actual) {
  check_golden_file(golden_path(name), actual);
}

void check_golden_file(const std::string& path, const std::string& actual) {
  const char* regenerate = std::getenv("KIEMURA_REGENERATE");
  if (regenerate != nullptr && std::string(regenerate) == "1") {
    platform::OutputFile file;
    // An empty string means success, for open as for commit, so the text is written only to a file
    // that did open.
    std::string problem = file.open(path);
    if (problem.empty()) {
      std::ostream(&file) << actual;
      problem = file.commit();
    }
    if (!problem.empty()) {
      ADD_FAILURE() << "KIEMURA_REGENERATE=1: " << problem;
      return;
    }
    // GTEST_SKIP returns from this function only: the calling test runs on after it.
    GTEST_SKIP() << "KIEMURA_REGENERATE=1: rewrote " << path << " instead of comparing";
  }
  const auto expected = read_file(path);
  if (!expected) {
    ADD_FAILURE() << "cannot read the golden file " << path << " (KIEMURA_REGENERATE=1 writes it)";
    return;
  }
  // Whole strings are compared, so a missing last newline fails too, though the line diff below
  // then has no line to show.
  if (*expected == actual) return;
  const auto want = lines_of(*expected), got = lines_of(actual);
  std::ostringstream diff;
  diff << path << " differs (KIEMURA_REGENERATE=1 rewrites it):\n";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string a = i < want.size() ? want[i] : "<none>";
    const std::string b = i < got.size() ? got[i] : "<none>";
    if (a != b) diff << "line " << i + 1 << "\n  want |" << a << "|\n  got  |" << b << "|\n";
  }
  ADD_FAILURE() << diff.str();
}

}  // namespace testing_support
