// `kiemura --record FILE` and `kiemura --replay FILE`: a run written down as what its reads
// returned, and played back exactly without a window.
#pragma once

#include <iosfwd>
#include <optional>
#include <ostream>
#include <string>

#include "app/run.hpp"
#include "app/window_mode.hpp"
#include "platform/platform.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/whole_file.hpp"

namespace app {

class KeptRun;

// Where a recording goes while the game runs: a temporary file beside FILE (FILE.XXXXXX.part),
// renamed to FILE when the run is over, so that an older FILE stays whole until then. A write
// that fails is reported on `err` at once; the game plays on and the recording keeps what was
// written before, which never replaces an older FILE: it stays in the temporary file, named in
// the message, unless nothing of it can be replayed.
class RecordingFile {
 public:
  RecordingFile(std::string path, std::ostream& err);
  // A recording that was not committed is kept all the same, a cut recording that replays up
  // to its last sync line: at FILE when nothing is there, else in the temporary file.
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Creates the temporary file; empty, or what went wrong.
  std::string open();
  std::ostream& stream() { return stream_; }
  // Writes the rest and puts the recording in FILE's place; empty, or what went wrong.
  std::string commit();
  // Nothing was recorded: the temporary file goes.
  void discard() { file_.discard(); }
  bool failed() const { return file_.failed(); }
  // The failed write, as it was reported; empty while none failed.
  const std::string& error() const { return file_.error(); }

 private:
  std::string path_;
  platform::OutputFile file_;
  std::ostream stream_;
  std::ostream& err_;
  bool ending_ = false;  // the run is over: a failure now ends no game
};

// Runs the program on `machine` as run_program does, recording the run into `recording`.
Outcome run_recorded(platform::Platform& machine, std::ostream& recording);

// `kiemura --record FILE`: the program in its window, recorded into FILE. Returns the exit
// status; 2 when FILE cannot be written (before the window opens, or when the run is over).
// With `kept`, the run is recorded through it, so that its game can be kept too.
int run_window_recorded(const WindowSettings& settings, const std::string& path, std::ostream& err,
                        KeptRun* kept = nullptr);

// `kiemura --replay`: checks the recording read from `in` (named `name` in messages), plays it
// back with its events on `out`, and returns the recorded run's exit status; 2 with a message
// on `err` when the recording is refused or the replay goes differently.
int run_replay(std::istream& in, const std::string& name, std::ostream& out, std::ostream& err);

// `kiemura --replay FILE --gif OUT`: the replay as run_replay makes it, written to `gif_path`
// as an animated GIF as it goes. 2 when the recording is refused, the replay goes
// differently (no GIF then) or the GIF cannot be written.
int run_replay_to_gif(std::istream& in, const std::string& name, const std::string& gif_path,
                      std::ostream& out, std::ostream& err);

// Reads and checks a whole recording from `in`, named `name` in messages; nothing, with the
// reason on `err` (as --replay gives it), when it is refused.
std::optional<platform::record::Recording> load_recording(std::istream& in, const std::string& name,
                                                          std::ostream& err);
// The whole text of a recording from `in` (named `name` in messages), or from the file at
// `path` (after a line on `err` when a copy into it was stopped halfway), up to the size of the
// biggest recording; nothing, with --replay's message on `err`, when it cannot be read.
std::optional<std::string> read_recording_text(std::istream& in, const std::string& name,
                                               std::ostream& err);
std::optional<std::string> read_recording_file(const std::string& path, std::ostream& err);
// The same from the file at `path`, after a line on `err` when a copy into it was stopped halfway.
std::optional<platform::record::Recording> load_recording_file(const std::string& path,
                                                               std::ostream& err);

// A line on `err` when a copy in place into `path` was stopped before it ended, naming the file
// that holds the whole of what was being written.
void report_interrupted_copy(const std::string& path, std::ostream& err);

}  // namespace app
