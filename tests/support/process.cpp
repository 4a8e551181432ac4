// Child processes for tests, through fork and exec with three pipes.
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

// Starts a program with its streams redirected and gathers what it writes. The constructor
// prepares everything, forks, and keeps the parent's end of each pipe; wait_for_output and finish
// both call pump, which moves bytes from the pipes into out_ and err_. A descriptor of -1 means
// closed, and that is how the waiting loops learn that a stream has ended. finish reaps the child,
// and the destructor kills and reaps one that was never finished.
void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

const bool kChildFileSizeLimits = true;

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the spare pipe ends out of the new program, while the dup2 copies on 0, 1
  // and 2 stay open. Otherwise the child would hold the write end of its own input and never see
  // its end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.terminal_input) {
    terminal_master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_master_ < 0 || ::grantpt(terminal_master_) != 0 ||
        ::unlockpt(terminal_master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminal_slave_ = ::open(::ptsname(terminal_master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (terminal_slave_ < 0 || ::tcgetattr(terminal_slave_, &settings) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminal_settings_.assign(reinterpret_cast<const char*>(&settings), sizeof settings);
  }
  int broken[2] = {-1, -1};
  if (options.errors_to_broken_pipe && ::pipe2(broken, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Everything the child needs is prepared before the fork.
  const std::string scratch_home =
      (std::filesystem::temp_directory_path() / ("kiemura-test-home-" + std::to_string(::getpid())))
          .string();
  // The program makes no home directory of its own: the scratch home is there before it starts.
  std::error_code ignored;
  std::filesystem::create_directories(scratch_home, ignored);
  // The pointers lead into argv's own strings, and execv needs the null pointer at the end.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child never leaves this branch: it becomes the program or calls _exit, which skips the
  // exit handlers and buffered output copied from the test process. Status 126 means a redirection
  // file did not open, 127 that execv failed.
  if (pid_ == 0) {
    ::dup2(terminal_slave_ >= 0 ? terminal_slave_ : in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!options.output_file.empty()) {
      const int file = ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) ::_exit(126);
      ::dup2(file, 1);
      ::close(file);
    }
    if (!options.input_file.empty()) {
      const int file = ::open(options.input_file.c_str(), O_RDONLY);
      if (file < 0) ::_exit(126);
      ::dup2(file, 0);
      ::close(file);
    }
    // Closing comes after the redirections, so a closed stream wins over a file, terminal or
    // broken pipe.
    if (options.input_closed) ::close(0);
    if (options.errors_to_broken_pipe) ::dup2(broken[1], 2);
    if (options.output_closed) ::close(1);
    if (options.errors_closed) ::close(2);
    // The program keeps its window settings, screenshots and best games in the home directory: a
    // child gets a scratch home of the test process's own, never that of whoever runs the tests.
    ::setenv("HOME", scratch_home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_PICTURES_DIR");
    // Applied after the scratch home, so a test can override it. Only the first equals sign
    // splits: "A=b=c" sets A to "b=c".
    for (const auto& setting : options.environment) {
      const auto equals = setting.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(setting.c_str());
      } else {
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
      }
    }
    // The hard limit is lowered too, so an unprivileged child cannot raise it again. Zero is a
    // real limit; negative means none.
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // The test runner may block or ignore signals; the child starts with the defaults.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (const int signal_number : {SIGPIPE, SIGHUP, SIGQUIT, SIGXFSZ}) {
      std::signal(signal_number, SIG_DFL);
    }
    // Has to follow the loop above, which resets SIGHUP; an ignored signal stays ignored across
    // execv.
    if (options.hang_up_ignored) std::signal(SIGHUP, SIG_IGN);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With the parent's copies gone and the child's closed by execv, no reader is left on this pipe.
  if (broken[0] >= 0) {
    ::close(broken[0]);
    ::close(broken[1]);
  }
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
}

Child::~Child() {
  // A reaped pid may already belong to another process, so it is not signalled. SIGKILL cannot be
  // caught, so the wait ends.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_if_open(input_);
  close_if_open(output_);
  close_if_open(errors_);
  close_if_open(terminal_slave_);
  close_if_open(terminal_master_);
}

// Still works after the child has ended, because the parent keeps its own slave descriptor open.
// False when there is no terminal.
bool Child::terminal_unchanged() const {
  termios settings{};
  if (terminal_slave_ < 0 || ::tcgetattr(terminal_slave_, &settings) != 0) return false;
  return terminal_settings_ ==
         std::string(reinterpret_cast<const char*>(&settings), sizeof settings);
}

void Child::write_input(const std::string& text) {
  // A child that ends without reading its input must not end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  while (written < text.size() && input_ >= 0) {
    const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // the child stopped reading
    }
    written += static_cast<std::size_t>(n);
  }
}

void Child::close_input() { close_if_open(input_); }

void Child::pump(std::chrono::milliseconds limit) {
  // poll skips negative descriptors, so a stream already closed does no harm here.
  pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(limit.count())) <= 0) return;
  char buffer[4096];
  int* pipes[2] = {&output_, &errors_};
  std::string* sinks[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    // A hang-up counts as readable: the remaining bytes come first, then a read of 0 closes the
    // descriptor. One call takes at most 4096 bytes from each stream.
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(*pipes[i], buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close_if_open(*pipes[i]);
    }
  }
}

bool Child::wait_for_output(const std::string& text, std::chrono::milliseconds limit,
                            Stream stream) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A reference, so the loop sees what pump appends. The search covers all output since the start,
  // so text that came earlier matches at once.
  const std::string& seen = stream == Stream::errors ? err_ : out_;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (output_ < 0 && errors_ < 0)) return false;
    pump(left);
  }
  return true;
}

void Child::send_signal(int signal_number) const { ::kill(pid_, signal_number); }

ChildResult Child::finish(std::chrono::milliseconds limit) {
  // Closed first, so that a program reading its input to the end can finish.
  close_input();
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Runs until both streams have ended, draining them together so that the child cannot block on a
  // full pipe.
  while (output_ >= 0 || errors_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid_, SIGKILL);
      break;
    }
    pump(left);
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  // A child killed at the time limit keeps exit_status -1 and gets term_signal 9.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  result.out = out_;
  result.err = err_;
  return result;
}

}  // namespace testing_support
