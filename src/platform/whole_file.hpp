// Writing a file so that it appears whole or not at all, without ever replacing what is not a
// regular file. A regular file (or a name not taken yet) is written to a temporary file of its
// own beside it, NAME.XXXXXX.part from mkstemp, that takes its place once it is complete; a
// symbolic link is followed and the file it names is the one written, the link staying as it
// is; a device, a FIFO or a terminal (/dev/stdout) is written directly, a FIFO only while
// something reads it. A file that the user may not write is refused, as cp refuses it. Where
// putting a new file in its place would lose a hard link, the owner or the group of the old
// one, the complete temporary file is copied into it instead, so that what the user owns keeps
// its mode, owner, group and links: the complete file is first renamed to NAME.part, which stays
// beside the target while the copy lasts, so that a run stopped in the middle leaves it there
// for the next run to name. A failed write never replaces the old file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace platform {

// A file that the program reads, which none of its outputs may replace: a target that is the
// same file (the same device and inode, also through a hard or a symbolic link) is refused, as
// cp refuses to copy a file onto itself.
struct InputFile {
  std::string path;  // as the user gave it
  std::string role;  // what it is to the program, for messages: "the recording"
  // The file's identity: st_dev and st_ino, or on Windows the volume's serial number and the
  // file's index, which do not fit POSIX's types there.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The regular file at `path` as an input; nothing when there is no regular file to look at, which
// no output can then replace.
std::optional<InputFile> input_file(const std::string& path, std::string role);
// The same for the open descriptor `fd` (standard input), named `name` in messages.
std::optional<InputFile> input_file(int fd, const std::string& name, std::string role);

// When a copy in place into `path` was stopped before it ended, what it left: "PART is left from
// a copy into PATH that was stopped: ..." (PART is the NAME.part beside the file the links of
// `path` lead to). Empty when there is no such file.
std::string interrupted_copy(const std::string& path);

// The steps of a copy in place, in order; a test stops the writer at one of them.
enum class CopyStep {
  named,      // the complete file is NAME.part; the target is untouched
  room_made,  // the target has room for the new content; its old content is untouched
  written,    // the new content is written over the old, whose tail may follow it
  cut,        // the target holds the new content alone; NAME.part is still there
};
// Calls `observer` at each step of every copy in place from now on; nullptr for none.
void observe_copy_steps(void (*observer)(CopyStep));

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

  // Opens the way to `path` as described at the top, refusing a target that is one of `inputs`
  // or that a stopped copy in place may have damaged. Empty, or what went wrong
  // ("cannot write PATH: REASON").
  std::string open(const std::string& path, Targets targets = Targets::any,
                   const std::vector<InputFile>& inputs = {});
  // Messages name the target `name` instead of the path given to open(); called before it.
  void show_as(const std::string& name) { shown_ = name; }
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
  // The bytes go straight into the target (a device, a FIFO, a terminal), not through a
  // temporary file.
  bool writes_directly() const { return fd_ >= 0 && temporary_ == target_; }
  // The bytes go into the same open file as the descriptor `fd` (standard output given as
  // /dev/stdout, say).
  bool writes_into(int fd) const;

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
  // Copies the complete temporary file into the target; empty, or what went wrong and what is
  // left where. While the target is untouched, a failure keeps the complete file or removes it
  // as `on_failure` says; once it is changed, the complete file stays in NAME.part.
  std::string copy_into_target(OnFailure on_failure);
  // After a failure: keeps the temporary file where `on_failure` says and tells where.
  std::string keep_or_remove(OnFailure on_failure, const std::string& problem);

  std::vector<char> buffer_;
  int fd_ = -1;
  bool owned_ = false;     // fd_ is this object's to close
  std::string target_;     // the file that is written in the end
  std::string temporary_;  // the temporary file; equal to target_ when written directly
  std::string name_;       // the target as messages show it
  std::string shown_;      // set by show_as()
  bool in_place_ = false;  // the temporary file is copied into the target, not renamed
  bool synced_ = false;    // a sync() wrote everything up to it
  std::string error_;
  std::function<void(const std::string&)> report_;
};

}  // namespace platform
