// Stop signals on a POSIX system: SIGINT, SIGTERM and SIGHUP, and the pipe through which their
// handler wakes the window's main loop.
#include "platform/sdl/stop_signals.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <thread>

#include "platform/sdl/window.hpp"

namespace platform::sdl {
namespace {

std::atomic<bool> stop_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
// The write end of the pipe that wakes the signal watcher; -1 while there is none.
std::atomic<int> signal_pipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free fd");

extern "C" void note_stop_signal(int) {
  stop_signal.store(true);
  const int saved_errno = errno;
  const char byte = 's';
  if (const int fd = signal_pipe.load(); fd >= 0) (void)!write(fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

// A handler may do little more than write to a pipe: a thread of its own waits on the pipe and
// pushes the wake-up event. Made before the handlers are set and gone after they are put back,
// so that no handler writes to a closed pipe.
struct StopWakeUp::Watcher {
  Watcher() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;  // then the main thread's timeout still looks
    read_end_ = ends[0];
    write_end_ = ends[1];
    signal_pipe.store(write_end_);
    thread_ = std::thread([this] {
      char byte = 0;
      for (;;) {
        const ssize_t got = read(read_end_, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || byte == 'q') break;
        push_wake_event();
      }
      SDL_TLSCleanup();  // what SDL kept for this thread, as for the sound device's opener
    });
  }
  ~Watcher() {
    if (write_end_ < 0) return;
    signal_pipe.store(-1);
    const char quit = 'q';
    while (write(write_end_, &quit, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(read_end_);
    close(write_end_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  int read_end_ = -1;
  int write_end_ = -1;
  std::thread thread_;
};

StopWakeUp::StopWakeUp() : watcher_(std::make_unique<Watcher>()) {}
StopWakeUp::~StopWakeUp() = default;

namespace {

// The signals that stop a run, and what they did before the outermost StopSignals caught them.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction old_actions[std::size(kStopSignals)];
int holders = 0;  // the StopSignals alive; changed on the main thread only

}  // namespace

StopSignals::StopSignals() {
  if (holders++ > 0) return;
  stop_signal.store(false);
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &old_actions[i]);
    // Ignored at the start (nohup, a background job of a shell), it stays ignored.
    if (old_actions[i].sa_handler == SIG_IGN) continue;
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (--holders > 0) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &old_actions[i], nullptr);
  }
}

bool StopSignals::caught() const { return stop_signal.load(); }

}  // namespace platform::sdl
