// Writing a file so that it appears whole or not at all, without ever replacing what is not a
// regular file. A regular file (or a name not taken yet) is written to a temporary file of its
// own beside it, NAME.XXXXXX.part from mkstemp, that takes its place once it is complete; a
// symbolic link is followed and the file it names is the one written, the link staying as it
// is; a device, a FIFO or a terminal (/dev/stdout) is written directly, a FIFO only while
// something reads it. A file that the user may not write is refused, as cp refuses it. Where
// putting a new file in its place would lose a hard link, the owner or the group of the old
// one, the complete temporary file is copied into it instead, so that what the user owns keeps
// its mode, owner, group and links. A failed write never replaces the old file.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <vector>

namespace platform {

// What to do with what was written when a write failed.
enum class OnFailure {
  discard,  // the target stays as it was and the temporary file goes
  // What was written up to the last sync() that succeeded is kept: under the target's name
  // when that name is free, else in the temporary file, which the message names; the target
  // stays as it was. With nothing synced the temporary file goes.
  keep_what_was_written,
};

// What the target may be.
enum class Targets {
  any,           // a regular file, a device, a FIFO or a terminal
  regular_only,  // a regular file or a new name: anything else is refused
};

// An open file written through a buffer; the std::streambuf of a std::ostream.
class OutputFile : public std::streambuf {
 public:
  OutputFile();
  // An unfinished file goes as with discard().
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the way to `path` as described at the top. Empty, or what went wrong
  // ("cannot write PATH: REASON").
  std::string open(const std::string& path, Targets targets = Targets::any);
  // Writes to the open descriptor `fd`, named `name` in messages; closing it is the caller's.
  void adopt(int fd, const std::string& name);

  // Called once, from the thread that writes, when a write fails, with what went wrong.
  void on_failure(std::function<void(const std::string&)> report) { report_ = std::move(report); }

  // Writes what the buffer holds. False once a write failed: from then on nothing more is
  // written.
  bool flush();
  bool failed() const { return !error_.empty(); }
  // What went wrong with the first failed write; empty while none did.
  const std::string& error() const { return error_; }
  bool is_open() const { return fd_ >= 0; }
  // Where the bytes go until commit(): the temporary file, or the target itself.
  const std::string& temporary_path() const { return temporary_; }

  // Ends the write: writes the rest, closes, and puts the temporary file in the target's place.
  // After a failed write `on_failure` says what happens to what was written. Empty, or what
  // went wrong, with where what was written is when it is kept elsewhere than at the target.
  std::string commit(OnFailure on_failure = OnFailure::discard);
  // Ends a write that is not complete (a run cut short) as a failed one is ended with
  // keep_what_was_written. Empty, or where what was written is.
  std::string commit_unfinished();
  // Ends the write keeping nothing: a temporary file is removed.
  void discard();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool write_out(const char* bytes, std::size_t size);
  void fail(int error_number);
  void close_file();
  // Copies the complete temporary file into the target; errno set and false when that failed.
  bool copy_into_target() const;
  // After a failure: keeps the temporary file where `on_failure` says and tells where.
  std::string keep_or_remove(OnFailure on_failure, const std::string& problem);

  std::vector<char> buffer_;
  int fd_ = -1;
  bool owned_ = false;     // fd_ is this object's to close
  std::string target_;     // the file that is written in the end
  std::string temporary_;  // the temporary file; equal to target_ when written directly
  std::string name_;       // the target as messages show it
  bool in_place_ = false;  // the temporary file is copied into the target, not renamed
  bool synced_ = false;    // a sync() wrote everything up to it
  std::string error_;
  std::function<void(const std::string&)> report_;
};

}  // namespace platform
