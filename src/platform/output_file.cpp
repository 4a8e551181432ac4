// The parts of OutputFile that are the same on every system: its buffer, what a failed write
// reports, and the end of a write that was cut short. How the bytes reach the disk and how the
// file takes its place are the system's (whole_file.cpp, win32/whole_file.cpp).
#include <cstring>

#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace platform {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

}  // namespace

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

}  // namespace platform
