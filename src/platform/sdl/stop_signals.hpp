// Stop requests from outside the window: SIGINT, SIGTERM and SIGHUP on a POSIX system, the
// console's Ctrl+C, Ctrl+Break and close on Windows. They end a run in the window as a closed
// window does.
#pragma once

#include <memory>

namespace platform::sdl {

// While one lives, the stop requests ask the run in the window to end like a closed window,
// also when they come before the window opens; what handled them before comes back when the
// last one goes. A request that was ignored when the first one was made stays ignored, as
// shells and daemons expect (nohup, a background job). Made on the main thread only.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // A stop request came since the first one was made.
  bool caught() const;
};

// While one lives, a stop request also wakes the window's main loop at once (push_wake_event),
// so that it need not look at the flag from time to time. Made before the StopSignals of the
// run and gone after them.
class StopWakeUp {
 public:
  StopWakeUp();
  ~StopWakeUp();
  StopWakeUp(const StopWakeUp&) = delete;
  StopWakeUp& operator=(const StopWakeUp&) = delete;

 private:
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace platform::sdl
