// Recording a run of the program and playing a recording back.
#include "app/record_mode.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "app/keeping.hpp"
#include "app/removed_on_stop.hpp"
#include "app/watching.hpp"
#include "app/window_settings.hpp"
#include "platform/file_reading.hpp"
#include "platform/printable.hpp"
#include "platform/record/gif_animation.hpp"
#include "platform/record/playback.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/record/stream_sink.hpp"

namespace app {

// Ties a run of the program to a recording: a run goes into a temporary file that takes the
// target's place on commit, and a recording is read whole, checked and replayed into event lines
// or a GIF. A RecordingFile is opened, written through its stream, then committed or discarded;
// its destructor keeps a recording that got neither. The two replay entries load first and share
// one replay routine, which also sends pictures to a viewer when it is given one. Status 2 reports
// a refused recording, a replay that differed or an output that failed.
RecordingFile::RecordingFile(std::string path, std::ostream& err)
    : path_(std::move(path)), stream_(&file_), err_(err) {
  // The callback holds `this` and a reference to `err`, so the object must stay where it is, which
  // the deleted copy operations ensure, and `err` must outlive it.
  file_.on_failure([this, &err](const std::string& problem) {
    err << "kiemura: " << problem
        << (ending_ ? "; the recording keeps what was written before"
                    : "; playing on, the recording keeps what was written before")
        << std::endl;
  });
}

RecordingFile::~RecordingFile() {
  // Set before the unfinished file is committed, so that a write failing there is not reported as
  // if the game were still playing on.
  ending_ = true;
  if (!file_.is_open()) return;
  const std::string kept = file_.commit_unfinished();
  if (!kept.empty()) err_ << "kiemura: the recording is cut short" << kept << std::endl;
}

std::string RecordingFile::open() {
  // The settings are written after the recording when the window closes: over the recording,
  // were they the same file.
  std::vector<platform::InputFile> inputs;
  if (auto settings = platform::input_file(remembered_window_path(), "the window settings")) {
    inputs.push_back(std::move(*settings));
  }
  return file_.open(path_, platform::Targets::any, inputs);
}

std::string RecordingFile::commit() {
  ending_ = true;
  return file_.commit(platform::OnFailure::keep_what_was_written);
}

Outcome run_recorded(platform::Platform& machine, std::ostream& recording) {
  platform::record::StreamSink sink(recording);
  platform::record::RecordingPlatform recorder(machine, sink);
  Outcome outcome = run_program(recorder);
  // Reached only when the run returns: after an exception the recorder is never told a status or a
  // fatal message.
  recorder.finish(outcome.status, outcome.fatal_message);
  return outcome;
}

int run_window_recorded(const WindowSettings& settings, const std::string& path, std::ostream& err,
                        KeptRun* kept) {
  // With no window to open, run_in_window is left to answer on its own, before any temporary file
  // is created.
  if (!window_available()) return run_in_window(settings, run_program, err);
  // Before the recording is opened, which may wait on a slow file system.
  const WindowStopSignals signals;
  RecordingFile file(path, err);
  if (const std::string problem = file.open(); !problem.empty()) {
    err << "kiemura: " << problem << '\n';
    return 2;
  }
  // Tells a run that took place from a window that never opened, since the status alone does not
  // say whether the callback was called.
  bool recorded = false;
  std::string problem;
  const int status = run_in_window(
      settings,
      [&file, &recorded, &problem, kept](platform::Platform& machine) {
        Outcome outcome = kept != nullptr ? kept->run(machine, &file.stream())
                                          : run_recorded(machine, file.stream());
        // Finished before the window is taken down, which can take a while when the display
        // went away: whatever ends the process then, the recording is whole.
        problem = file.commit();
        recorded = true;
        return outcome;
      },
      err);
  // Without a window nothing was played: no recording.
  if (!recorded) {
    file.discard();
    return status;
  }
  if (!problem.empty()) {
    // A write that failed was reported when it happened; what became of the file was not.
    if (problem != file.error()) err << "kiemura: " << problem << '\n';
    return 2;
  }
  return status;
}

std::optional<std::string> read_recording_text(std::istream& in, const std::string& name,
                                               std::ostream& err) {
  // Read into the string itself: a string stream would take running out of memory for the end
  // of the file.
  std::string text;
  char buffer[65536];
  // The last block is usually short: read then fails although gcount is above zero. A text of
  // 100000 bytes arrives as 65536 and then 34464, and the next read counts zero and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // Checked before appending, so the text never grows past the limit: exactly 268435456 bytes
    // still pass, one more is refused.
    if (static_cast<std::int64_t>(text.size()) + in.gcount() > kMaxRecordingBytes) {
      err << platform::printable(name) << ": too big for a recording\n";
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end also sets the fail bit, so the bad bit is what separates a read error from a
  // normal end.
  if (in.bad()) {
    err << platform::printable(name) << ": cannot read the recording: " << std::strerror(errno)
        << '\n';
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> read_recording_file(const std::string& path, std::ostream& err) {
  std::ifstream in;
  if (!platform::open_to_read(in, path)) {
    err << "kiemura: cannot open recording " << platform::printable(path) << ": "
        << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  report_interrupted_copy(path, err);
  return read_recording_text(in, path, err);
}

std::optional<platform::record::Recording> load_recording(std::istream& in, const std::string& name,
                                                          std::ostream& err) {
  const auto text = read_recording_text(in, name, err);
  if (!text) return std::nullopt;
  std::string message;
  auto recording = check_recording(*text, name, message);
  if (!recording) err << message << '\n';
  return recording;
}

std::optional<platform::record::Recording> load_recording_file(const std::string& path,
                                                               std::ostream& err) {
  const auto text = read_recording_file(path, err);
  if (!text) return std::nullopt;
  std::string message;
  auto recording = check_recording(*text, path, message);
  if (!recording) err << message << '\n';
  return recording;
}

void report_interrupted_copy(const std::string& path, std::ostream& err) {
  if (const std::string left = platform::interrupted_copy(path); !left.empty()) {
    err << "kiemura: " << left << '\n';
  }
}

namespace {

// Replays `recording`, with its pictures shown on `viewer` when there is one; the exit status
// as run_replay gives it.
int replay_recording(const platform::record::Recording& recording, const std::string& name,
                     std::ostream& out, std::ostream& err, platform::record::Viewer* viewer) {
  const std::string shown = platform::printable(name);
  platform::record::StreamSink events(out);
  platform::record::ReplayPlatform machine(recording, events);
  Outcome outcome;
  try {
    // Playback wraps the replay machine, so the reads still come from the recording and
    // compare_end below works the same with or without a viewer.
    if (viewer != nullptr) {
      platform::record::PlaybackPlatform playback(machine, *viewer);
      outcome = run_program(playback);
      playback.finish(machine.last_screen());
    } else {
      outcome = run_program(machine);
    }
  } catch (const platform::record::ReplayMismatch& mismatch) {
    // Flushed first so that the event lines come ahead of the message when both streams reach the
    // same terminal.
    out.flush();
    err << replay_mismatch_message(name, mismatch) << '\n';
    return 2;
  }
  // A run can match at every read and still end otherwise, so its status and fatal message are
  // compared too.
  const std::string difference = machine.compare_end(outcome.status, outcome.fatal_message);
  if (!difference.empty()) {
    out.flush();
    err << shown << ": the replay went differently from the recording: " << difference << '\n';
    return 2;
  }
  const auto reads = std::to_string(machine.reads());
  // The closing line names the kind of end, then the status or the message, then the number of
  // reads: an exit with status 0 after 120 reads gives `exit 0 120`. A cut recording has no end to
  // name, so its line holds the reads alone.
  switch (recording.end) {
    case platform::record::EndKind::exit:
      out << "exit " << outcome.status << ' ' << reads << '\n';
      break;
    case platform::record::EndKind::stopped:
      out << "stopped " << outcome.status << ' ' << reads << '\n';
      break;
    case platform::record::EndKind::error:
      out << "error " << outcome.fatal_message << ' ' << reads << '\n';
      out.flush();
      err << outcome.fatal_message << '\n';
      break;
    case platform::record::EndKind::cut:
      out << "cut " << reads << '\n';
      out.flush();
      err << shown << ": the recording is cut after read " << reads
          << " (the run that made it did not finish it); replayed up to there\n";
      break;
  }
  out.flush();
  return outcome.status;
}

}  // namespace

int run_replay(std::istream& in, const std::string& name, std::ostream& out, std::ostream& err) {
  const auto recording = load_recording(in, name, err);
  if (!recording) return 2;
  return replay_recording(*recording, name, out, err, nullptr);
}

int run_replay_to_gif(std::istream& in, const std::string& name, const std::string& gif_path,
                      std::ostream& out, std::ostream& err) {
  const auto recording = load_recording(in, name, err);
  if (!recording) return 2;
  std::vector<platform::InputFile> inputs;
  // The recording is already in memory, but its file is named as an input so that the GIF is not
  // written over it.
  if (auto replayed = platform::input_file(name, "the recording")) {
    inputs.push_back(std::move(*replayed));
  }
  // Made before the file is opened, to hold stop requests while the temporary file appears, and
  // declared before it, so that the file is destroyed while the handlers still stand.
  RemovedOnStop removed_on_stop;
  platform::OutputFile file;
  if (const std::string problem = file.open(gif_path, platform::Targets::any, inputs);
      !problem.empty()) {
    err << "kiemura: " << problem << '\n';
    return 2;
  }
  // The path is empty when writing goes straight to the target, as there is no temporary file
  // then; the call is still needed to let held requests through.
  removed_on_stop.remove_on_stop(file.writes_directly() ? std::string() : file.temporary_path());
  // A GIF on standard output (--gif /dev/stdout) leaves the event lines to standard error.
  std::ostream& events = file.writes_into(STDOUT_FILENO) ? err : out;
  std::ostream stream(&file);
  platform::record::GifAnimation animation(stream);
  const int status = replay_recording(*recording, name, events, err, &animation);
  // A replay that went differently shows another game: no animation of it.
  if (status == 2) {
    file.discard();
    return status;
  }
  // The animation is ended before the commit, and a failed ending skips the commit, so that an
  // incomplete GIF is not put in place.
  std::string problem = animation.finish();
  if (problem.empty()) problem = file.commit();
  if (!problem.empty()) {
    file.discard();
    err << "kiemura: " << (file.failed() ? file.error() : "cannot write the GIF: " + problem)
        << '\n';
    return 2;
  }
  return status;
}

}  // namespace app
