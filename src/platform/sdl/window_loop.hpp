// A whole run in the window: the game on a thread of its own, the window, keyboard and speaker
// on the main thread, the way the PC's keyboard interrupt and video scan-out ran beside the
// program.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "platform/platform.hpp"
#include "platform/sdl/stop_signals.hpp"
#include "platform/sdl/window.hpp"

namespace platform::sdl {

// How the program run on the game thread ended.
struct ProgramEnd {
  int status = 0;
  std::string fatal_message;  // reported on standard error after the window has closed
};

using Program = std::function<ProgramEnd(Platform&)>;

// Opens the window and the speaker, runs `program` on a game thread and serves it until it
// ends; a closed window and the stop requests of StopSignals end it at its next
// keyboard or clock read. Returns the exit status, after the window has closed: 1 with a reason
// on `err` when no window can be opened. An exception that escapes `program` is thrown again
// here, once SDL is shut down.
// `end_state`, when given, receives the window's size and fullscreen as they were at the end.
int run_window(const WindowOptions& options, const Program& program, std::ostream& err,
               WindowState* end_state = nullptr);

}  // namespace platform::sdl
