// Test helper: runs a program as a child process with its standard streams on pipes, so a test
// can see its exit status and output, feed it input, and signal it at a chosen moment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

struct ChildOptions {
  // NAME=VALUE settings added to the environment; "NAME" alone removes NAME.
  std::vector<std::string> environment;
  // When not negative, the largest file the child may write (RLIMIT_FSIZE). SIGXFSZ keeps its
  // default action (ending the process): the program under test ignores it itself, so that
  // writing past the limit fails with EFBIG as on a full disk.
  long file_size_limit = -1;
  // When not negative, the most address space the child may use (RLIMIT_AS), in bytes.
  long address_space_limit = -1;
  // When set, standard output goes to this file (for example /dev/full) instead of a pipe.
  std::string output_file;
  // When set, standard input is this file (a directory too) instead of a pipe.
  std::string input_file;
  // The child starts with its standard input, output or error closed.
  bool input_closed = false;
  bool output_closed = false;
  bool errors_closed = false;
  // Standard error is a pipe that nobody reads: writing it raises SIGPIPE.
  bool errors_to_broken_pipe = false;
  // Standard input is a terminal (the slave side of a new pseudo-terminal), so a test can see
  // whether the child leaves the terminal's settings as it found them.
  bool terminal_input = false;
  // The child starts with SIGHUP ignored, as under nohup.
  bool hang_up_ignored = false;
};

// Whether a child can be given a largest file size (file_size_limit): POSIX systems only.
extern const bool kChildFileSizeLimits;

// Which of the child's output streams a test looks at.
enum class Stream { output, errors };

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit normally
  int term_signal = 0;   // the signal that ended it, if one did
  bool timed_out = false;
  std::string out;
  std::string err;
};

class Child {
 public:
  Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void write_input(const std::string& text);
  void close_input();
  // Reads the child's output until the stream (standard output or standard error) holds
  // `text` (true) or the time is up (false).
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit,
                       Stream stream = Stream::output);
  void send_signal(int signal_number) const;
  // Closes the input, then collects all output until the child ends; kills it after `limit`.
  ChildResult finish(std::chrono::milliseconds limit = std::chrono::seconds(30));

  // With terminal_input: the terminal's settings are still those it had before the child ran.
  bool terminal_unchanged() const;

  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Moves whatever the pipes hold into out_ and err_, waiting at most `limit` for something.
  void pump(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  bool reaped_ = false;
  int terminal_master_ = -1;
  int terminal_slave_ = -1;
  std::string terminal_settings_;  // the termios bytes at the start
  std::string out_;
  std::string err_;
};

// Runs the program to its end with `input` on its standard input.
inline ChildResult run_child(const std::vector<std::string>& argv, const std::string& input = "",
                             const ChildOptions& options = {}) {
  Child child(argv, options);
  child.write_input(input);
  return child.finish();
}

}  // namespace testing_support
