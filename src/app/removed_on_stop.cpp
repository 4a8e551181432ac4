// An export's temporary file removed on SIGINT, SIGTERM or SIGHUP, which are blocked until the
// file is known.
#include "app/removed_on_stop.hpp"

#include <unistd.h>

#include <array>
#include <csignal>

namespace app {
namespace {

// Removes a half-made export when a stop request ends the process. The constructor blocks the
// three signals and installs one handler; remove_on_stop stores the path and then unblocks, so
// that a request held until then finds the file to remove; the destructor puts the old mask and
// handlers back. The handler learns the path from one global pointer, so only one object may live
// at a time.
constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

const char* volatile removed = nullptr;

void remove_and_stop(int signal_number) {
  if (const char* path = removed; path != nullptr) ::unlink(path);
  // With the default action back, the raised signal ends the process as a signal death, which its
  // parent can see.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);  // delivered once the handler returns
}

}  // namespace

struct RemovedOnStop::Held {
  void release() {
    if (!held) return;
    held = false;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  }

  std::string path;
  sigset_t old_mask{};
  bool held = true;
  std::array<struct sigaction, 3> old_actions{};
};

RemovedOnStop::RemovedOnStop() : held_(std::make_unique<Held>()) {
  struct sigaction action {};
  action.sa_handler = remove_and_stop;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kSignals) sigaddset(&action.sa_mask, signal_number);
  sigprocmask(SIG_BLOCK, &action.sa_mask, &held_->old_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &held_->old_actions[i]);
    if (held_->old_actions[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
}

RemovedOnStop::~RemovedOnStop() {
  held_->release();
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &held_->old_actions[i], nullptr);
  }
  // Cleared once the old handlers are back and before the string it points into is destroyed.
  removed = nullptr;
}

void RemovedOnStop::remove_on_stop(std::string path) {
  held_->path = std::move(path);
  removed = held_->path.empty() ? nullptr : held_->path.c_str();
  held_->release();
}

}  // namespace app
