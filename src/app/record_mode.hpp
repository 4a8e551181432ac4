// `kiemura --record FILE` and `kiemura --replay FILE`: a run written down as what its reads
// returned, and played back exactly without a window.
#pragma once

#include <fstream>
#include <iosfwd>
#include <string>

#include "app/run.hpp"
#include "app/window_mode.hpp"
#include "platform/platform.hpp"

namespace app {

// Where a recording goes while the game runs: FILE.part, renamed to FILE once the recording is
// complete, so that FILE never holds half a recording.
class RecordingFile {
 public:
  explicit RecordingFile(std::string path) : path_(std::move(path)) {}
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Creates FILE.part; empty, or what went wrong.
  std::string open();
  std::ostream& stream() { return file_; }
  // Closes and renames the finished recording; empty, or what went wrong.
  std::string commit();

 private:
  std::string path_;
  std::ofstream file_;
  bool open_ = false;
};

// Runs the program on `machine` as run_program does, recording the run into `recording`.
Outcome run_recorded(platform::Platform& machine, std::ostream& recording);

// `kiemura --record FILE`: the program in its window, recorded into FILE. Returns the exit
// status; 2 when FILE cannot be written (before the window opens, or when the run is over).
int run_window_recorded(const WindowSettings& settings, const std::string& path, std::ostream& err);

// `kiemura --replay`: checks the recording read from `in` (named `name` in messages), plays it
// back with its events on `out`, and returns the recorded run's exit status; 2 with a message
// on `err` when the recording is refused or the replay goes differently.
int run_replay(std::istream& in, const std::string& name, std::ostream& out, std::ostream& err);

}  // namespace app
