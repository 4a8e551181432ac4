// The main thread's loop: events, pictures and the end of the run; the game on its own thread.
#include "platform/sdl/window_loop.hpp"

#include <SDL.h>

#include <atomic>
#include <exception>
#include <ostream>
#include <thread>

#include "platform/printable.hpp"
#include "platform/sdl/display_connection.hpp"
#include "platform/sdl/speaker.hpp"

namespace platform::sdl {

int run_window(const WindowOptions& options, const Program& program, std::ostream& err,
               WindowState* end_state) {
  const StopWakeUp wake_up;
  StopSignals signals;
  WindowPlatform machine(push_wake_event, options.longest_wait);
  std::string problem;
  WindowOptions with_notes = options;
  if (with_notes.notes == nullptr) with_notes.notes = &err;
  catch_display_errors();
  std::unique_ptr<Window> window;
  try {
    window = Window::open(with_notes, machine, problem);
  } catch (const DisplayConnectionLost&) {
    // Lost while the window opened: nothing was played.
  }
  if (!window && display_connection_lost()) {
    err << "kiemura: the connection to the display was lost\n";
    return 1;
  }
  if (!window) {
    SDL_Quit();
    // SDL's messages may quote the environment (the names of its drivers), escaped as all text.
    err << "kiemura: cannot open the window: " << printable(problem) << '\n';
    return 1;
  }
  // The sound device opens beside the first picture: finding out that there is none can take
  // a tenth of a second, which the title screen need not wait for. The opener is joined (and
  // has said whatever it had to say on `err`) before the speaker goes and before `err` is
  // written again.
  std::unique_ptr<Speaker> speaker;
  std::jthread sound_opener;
  if (!options.mute) {
    sound_opener = std::jthread([&machine, &speaker, &err] {
      std::string sound_problem;
      speaker = Speaker::open(sound_problem);
      if (!speaker)
        err << "kiemura: no sound, playing silently: " << printable(sound_problem) << '\n';
      machine.set_speaker(speaker.get());
      // SDL keeps its error text for each thread; a thread that SDL did not start frees it here.
      SDL_TLSCleanup();
    });
  }

  ProgramEnd end;
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  std::thread game([&] {
    try {
      end = program(machine);
    } catch (const ProgramExit& exit) {
      end = ProgramEnd{exit.status, {}};
    } catch (...) {
      failure = std::current_exception();
    }
    finished.store(true);
    push_wake_event();
  });

  try {
    while (!finished.load()) {
      // Looked at before each wait as well, for a signal caught before the window opened.
      if (window->close_requested() || signals.caught()) machine.request_stop();
      // Events, the game thread and the signal watcher wake it; the limit only bounds the wait
      // should something be missed.
      try {
        window->step(static_cast<int>(options.longest_wait.count()));
      } catch (const DisplayConnectionLost&) {
        // Noted; handled below.
      }
      if (window->close_requested() || signals.caught() || display_connection_lost() ||
          window_destroyed()) {
        machine.request_stop();
      }
      // Over a broken connection no event can wake the next wait: the game thread, stopped,
      // ends at its next read without it.
      if (display_connection_lost()) break;
    }
  } catch (...) {
    // The game thread must not outlive the window it draws into.
    machine.request_stop();
    game.join();
    throw;
  }
  game.join();

  if (sound_opener.joinable()) sound_opener.join();
  machine.set_speaker(nullptr);
  speaker.reset();
  if (end_state != nullptr) *end_state = window->state();
  window.reset();
  // SDL is not shut down over a broken connection, nor after another client destroyed the
  // window, for the same reason as the window is not closed; the process ends soon anyway.
  if (!display_connection_lost() && !window_destroyed()) {
    try {
      SDL_Quit();
    } catch (const DisplayConnectionLost&) {
      // Lost while shutting down: said below like any other moment.
    }
  }
  if (display_connection_lost()) {
    err << "kiemura: the connection to the display was lost\n";
    if (failure) std::rethrow_exception(failure);
    if (!end.fatal_message.empty()) err << end.fatal_message << '\n';
    return 1;
  }
  if (failure) std::rethrow_exception(failure);
  if (!end.fatal_message.empty()) err << end.fatal_message << '\n';
  return end.status;
}

}  // namespace platform::sdl
