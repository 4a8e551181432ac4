// Stop requests on Windows: the console's Ctrl+C, Ctrl+Break and close (and the end of the
// session), caught with SetConsoleCtrlHandler; the handler runs on a thread of its own, so it
// wakes the window's main loop itself.
#include "platform/sdl/stop_signals.hpp"

#include <SDL.h>
#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/sdl/window.hpp"

namespace platform::sdl {
namespace {

// Windows ends the process when the handler of a closed console returns, and after 5 seconds at
// the latest; the run is given most of that to end, its recording whole.
constexpr DWORD kLongestEndMs = 4500;

std::atomic<bool> stop_requested{false};
int holders = 0;  // the StopSignals alive; changed on the main thread only
// Reset while a run goes on, set when it has ended: the handler of a closed console waits for
// it. Made once and kept, as a handler may still wait on it when the run ends.
HANDLE run_ended = nullptr;

// Whether a StopWakeUp lives; the handler pushes the wake-up event only while it does.
std::mutex wake_up_lock;
bool wake_up_wanted = false;

BOOL WINAPI note_stop_request(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  stop_requested.store(true);
  {
    const std::lock_guard<std::mutex> hold(wake_up_lock);
    if (wake_up_wanted) push_wake_event();
  }
  // After Ctrl+C and Ctrl+Break the process goes on and ends by itself; after the others it
  // ends when this returns.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && run_ended != nullptr) {
    WaitForSingleObject(run_ended, kLongestEndMs);
  }
  return TRUE;
}

}  // namespace

struct StopWakeUp::Watcher {
  Watcher() {
    const std::lock_guard<std::mutex> hold(wake_up_lock);
    wake_up_wanted = true;
  }
  ~Watcher() {
    const std::lock_guard<std::mutex> hold(wake_up_lock);
    wake_up_wanted = false;
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
};

StopWakeUp::StopWakeUp() : watcher_(std::make_unique<Watcher>()) {}
StopWakeUp::~StopWakeUp() = default;

StopSignals::StopSignals() {
  if (holders++ > 0) return;
  stop_requested.store(false);
  if (run_ended == nullptr) {
    run_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // reset by hand
  } else {
    ResetEvent(run_ended);
  }
  // Ctrl+C that the process was started with ignored (a program started in a new process
  // group) stays ignored: Windows does not call the handler for it then.
  SetConsoleCtrlHandler(note_stop_request, TRUE);
}

StopSignals::~StopSignals() {
  if (--holders > 0) return;
  if (run_ended != nullptr) SetEvent(run_ended);
  SetConsoleCtrlHandler(note_stop_request, FALSE);
}

bool StopSignals::caught() const { return stop_requested.load(); }

}  // namespace platform::sdl
