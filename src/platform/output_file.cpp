// The parts of OutputFile that are the same on every system: its buffer, what a failed write
// reports, how a write ends and what is kept when it failed. How the bytes reach the disk and
// the moves of whole files are the system's (whole_file.cpp, win32/whole_file.cpp).
#include <cstring>

#include "platform/file_moves.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace platform {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

void (*copy_observer)(CopyStep) = nullptr;

}  // namespace

void observe_copy_steps(void (*observer)(CopyStep)) { copy_observer = observer; }

void copy_step(CopyStep step) {
  if (copy_observer != nullptr) copy_observer(step);
}

std::string stopped_copy_message(const std::string& path, const std::string& part) {
  const std::string shown = printable(path);
  return printable(part) + " is left from a copy into " + shown + " that was stopped: " + shown +
         " may be damaged, and " + printable(part) + " holds the whole file that was being written";
}

OutputFile::OutputFile() : buffer_(kBufferBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::adopt(int fd, const std::string& name) {
  fd_ = fd;
  owned_ = false;
  name_ = printable(name);
  target_.clear();
  temporary_.clear();
  error_.clear();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void OutputFile::fail(int error_number) {
  if (failed()) return;
  error_ = "cannot write " + name_ + ": " + std::strerror(error_number);
  if (report_) report_(error_);
}

bool OutputFile::flush() {
  const bool written = write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

OutputFile::int_type OutputFile::overflow(int_type c) {
  if (!flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputFile::sync() {
  if (!flush()) return -1;
  synced_ = true;
  return 0;
}

std::string OutputFile::commit_unfinished() {
  if (fd_ < 0) return {};
  flush();
  const bool direct = temporary_ == target_;
  close_file();
  if (direct) return error_;
  const std::string kept = keep_or_remove(OnFailure::keep_what_was_written, error_);
  return kept == error_ ? std::string() : kept;
}

std::string OutputFile::keep_or_remove(OnFailure on_failure, const std::string& problem) {
  const Found found = what_is_at(target_);
  const std::string left =
      found == Found::regular_file ? "; " + name_ + " is left as it was" : std::string();
  if (on_failure == OnFailure::discard || !synced_) {
    remove_file(temporary_);
    temporary_.clear();
    return problem + left;
  }
  // Under the target's name only while that is free: an older file stays as it was.
  if (found == Found::nothing && rename_without_replacing(temporary_, target_)) {
    temporary_.clear();
    return problem;
  }
  const std::string kept = printable(temporary_);
  temporary_.clear();
  return problem + left + "; what was written is kept in " + kept;
}

std::string OutputFile::commit(OnFailure on_failure) {
  if (fd_ < 0) return failed() ? error_ : "cannot write " + name_ + ": the file is not open";
  flush();
  const bool direct = temporary_ == target_;
  close_file();
  if (direct) return error_;
  if (failed()) return keep_or_remove(on_failure, error_);
  if (in_place_) return copy_into_target(on_failure);
  if (!replace_file(temporary_, target_)) {
    const std::string problem = "cannot write " + name_ + ": " + last_file_error();
    synced_ = true;  // the file is complete
    return keep_or_remove(on_failure, problem);
  }
  temporary_.clear();
  return {};
}

}  // namespace platform
