// Recording a run of the program and playing a recording back.
#include "app/record_mode.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/whole_file.hpp"

namespace app {
namespace {

// Far more than hours of play; a bigger file is not a recording of this program.
constexpr std::streamsize kMaxRecordingBytes = 256LL * 1024 * 1024;

}  // namespace

RecordingFile::~RecordingFile() {
  if (open_) {
    file_.close();
    std::remove(platform::part_path(path_).c_str());
  }
}

std::string RecordingFile::open() {
  const std::string temporary = platform::part_path(path_);
  file_.open(temporary, std::ios::binary | std::ios::trunc);
  if (!file_) return "cannot write " + temporary + ": " + std::strerror(errno);
  open_ = true;
  return {};
}

std::string RecordingFile::commit() {
  file_.close();
  open_ = false;
  return platform::finish_part_file(path_, static_cast<bool>(file_));
}

Outcome run_recorded(platform::Platform& machine, std::ostream& recording) {
  platform::record::RecordingPlatform recorder(machine, recording);
  Outcome outcome = run_program(recorder);
  recorder.finish(outcome.status, outcome.fatal_message);
  return outcome;
}

int run_window_recorded(const WindowSettings& settings, const std::string& path,
                        std::ostream& err) {
  if (!window_available()) return run_in_window(settings, run_program, err);
  RecordingFile file(path);
  if (const std::string problem = file.open(); !problem.empty()) {
    err << "kiemura: " << problem << '\n';
    return 2;
  }
  bool recorded = false;
  const int status = run_in_window(
      settings,
      [&file, &recorded](platform::Platform& machine) {
        Outcome outcome = run_recorded(machine, file.stream());
        recorded = true;
        return outcome;
      },
      err);
  // Without a window nothing was played: no recording, and FILE.part goes with `file`.
  if (!recorded) return status;
  if (const std::string problem = file.commit(); !problem.empty()) {
    err << "kiemura: the recording is lost: " << problem << '\n';
    return 2;
  }
  return status;
}

int run_replay(std::istream& in, const std::string& name, std::ostream& out, std::ostream& err) {
  std::string text;
  {
    std::ostringstream contents;
    char buffer[65536];
    std::streamsize total = 0;
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      total += in.gcount();
      if (total > kMaxRecordingBytes) {
        err << name << ": too big for a recording\n";
        return 2;
      }
      contents.write(buffer, in.gcount());
    }
    if (in.bad()) {
      err << name << ": cannot read the recording\n";
      return 2;
    }
    text = contents.str();
  }
  const auto parsed = platform::record::parse_recording(text);
  if (!parsed.recording) {
    err << name << ":" << parsed.line << ": " << parsed.error << '\n';
    return 2;
  }
  platform::record::ReplayPlatform machine(*parsed.recording, out);
  Outcome outcome;
  try {
    outcome = run_program(machine);
  } catch (const platform::record::ReplayMismatch& mismatch) {
    out.flush();
    err << name << ": the replay went differently from the recording at read " << mismatch.read
        << ": " << mismatch.message << '\n';
    return 2;
  }
  const std::string difference = machine.compare_end(outcome.status, outcome.fatal_message);
  if (!difference.empty()) {
    out.flush();
    err << name << ": the replay went differently from the recording: " << difference << '\n';
    return 2;
  }
  const auto reads = std::to_string(machine.reads());
  switch (parsed.recording->end) {
    case platform::record::EndKind::exit:
      out << "exit " << outcome.status << ' ' << reads << '\n';
      break;
    case platform::record::EndKind::stopped:
      out << "stopped " << outcome.status << ' ' << reads << '\n';
      break;
    case platform::record::EndKind::error:
      out << "error " << outcome.fatal_message << ' ' << reads << '\n';
      err << outcome.fatal_message << '\n';
      break;
  }
  out.flush();
  return outcome.status;
}

}  // namespace app
