// A whole run in the window: the game on a thread of its own, the window, keyboard and speaker
// on the main thread, the way the PC's keyboard interrupt and video scan-out ran beside the
// program.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "platform/platform.hpp"
#include "platform/sdl/window.hpp"

namespace platform::sdl {

// How the program run on the game thread ended.
struct ProgramEnd {
  int status = 0;
  std::string fatal_message;  // reported on standard error after the window has closed
};

using Program = std::function<ProgramEnd(Platform&)>;

// While one lives, SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the run in the window to
// end like a closed window, also when they come before the window opens; the handlers that were
// there before come back when the last one goes. A signal that was ignored when the first one
// was made stays ignored, as shells and daemons expect (nohup, a background job). Made on the
// main thread only.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // A stop signal came since the first one was made.
  bool caught() const;
};

// Opens the window and the speaker, runs `program` on a game thread and serves it until it
// ends; a closed window, SIGINT, SIGTERM and SIGHUP (see StopSignals) end it at its next
// keyboard or clock read. Returns the exit status, after the window has closed: 1 with a reason
// on `err` when no window can be opened. An exception that escapes `program` is thrown again
// here, once SDL is shut down.
// `end_state`, when given, receives the window's size and fullscreen as they were at the end.
int run_window(const WindowOptions& options, const Program& program, std::ostream& err,
               WindowState* end_state = nullptr);

}  // namespace platform::sdl
