// The main thread's loop: events, pictures and the end of the run; the game on its own thread.
#include "platform/sdl/window_loop.hpp"

#include <SDL.h>

#include <atomic>
#include <exception>
#include <memory>
#include <ostream>
#include <thread>

#include "platform/printable.hpp"
#include "platform/sdl/display_connection.hpp"
#include "platform/sdl/speaker.hpp"

namespace platform::sdl {
namespace {

void say_display_lost(std::ostream& err) {
  err << "kiemura: the connection to the display was lost\n";
}

// The window, or none with the reason said on `err`. Notices go to `err` unless the options
// name a stream of their own.
std::unique_ptr<Window> open_window(const WindowOptions& options, WindowPlatform& machine,
                                    std::ostream& err) {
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
  if (window) return window;
  if (display_connection_lost()) {
    say_display_lost(err);
  } else {
    SDL_Quit();
    // SDL's messages may quote the environment (the names of its drivers), escaped as all text.
    err << "kiemura: cannot open the window: " << printable(problem) << '\n';
  }
  return nullptr;
}

// The speaker, opened beside the first picture: finding out that there is none can take a
// tenth of a second, which the title screen need not wait for. The opener is joined (and has
// said whatever it had to say on `err`) before the speaker goes and before `err` is written
// again.
class SoundOpening {
 public:
  void start(WindowPlatform& machine, std::ostream& err) {
    opener_ = std::jthread([this, &machine, &err] {
      std::string sound_problem;
      speaker_ = Speaker::open(sound_problem);
      if (!speaker_)
        err << "kiemura: no sound, playing silently: " << printable(sound_problem) << '\n';
      machine.set_speaker(speaker_.get());
      // SDL keeps its error text for each thread; a thread that SDL did not start frees it here.
      SDL_TLSCleanup();
    });
  }
  void close(WindowPlatform& machine) {
    if (opener_.joinable()) opener_.join();
    machine.set_speaker(nullptr);
    speaker_.reset();
  }

 private:
  std::unique_ptr<Speaker> speaker_;
  std::jthread opener_;  // joined before speaker_ goes, also when the run is unwound
};

// What the game thread leaves: how the program ended, or what escaped it.
struct GameOutcome {
  ProgramEnd end;
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
};

std::thread start_game_thread(const Program& program, WindowPlatform& machine,
                              GameOutcome& outcome) {
  return std::thread([&program, &machine, &outcome] {
    try {
      outcome.end = program(machine);
    } catch (const ProgramExit& exit) {
      outcome.end = ProgramEnd{exit.status, {}};
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    outcome.finished.store(true);
    push_wake_event();
  });
}

// Serves the window on the main thread until the game thread has finished; a closed window,
// a stop signal or a lost display ask the game to stop.
void serve_window(Window& window, WindowPlatform& machine, const StopSignals& signals,
                  const GameOutcome& outcome, int longest_wait_ms) {
  while (!outcome.finished.load()) {
    // Looked at before each wait as well, for a signal caught before the window opened.
    if (window.close_requested() || signals.caught()) machine.request_stop();
    // Events, the game thread and the signal watcher wake it; the limit only bounds the wait
    // should something be missed.
    try {
      window.step(longest_wait_ms);
    } catch (const DisplayConnectionLost&) {
      // Noted; handled below.
    }
    if (window.close_requested() || signals.caught() || display_connection_lost() ||
        window_destroyed()) {
      machine.request_stop();
    }
    // Over a broken connection no event can wake the next wait: the game thread, stopped,
    // ends at its next read without it.
    if (display_connection_lost()) break;
  }
}

// Runs the game thread while the main thread serves the window, and joins it.
void play_in_window(const Program& program, WindowPlatform& machine, Window& window,
                    const StopSignals& signals, GameOutcome& outcome, int longest_wait_ms) {
  std::thread game = start_game_thread(program, machine, outcome);
  try {
    serve_window(window, machine, signals, outcome, longest_wait_ms);
  } catch (...) {
    // The game thread must not outlive the window it draws into.
    machine.request_stop();
    game.join();
    throw;
  }
  game.join();
}

// SDL is not shut down over a broken connection, nor after another client destroyed the
// window, for the same reason as the window is not closed; the process ends soon anyway.
void shut_down_sdl() {
  if (display_connection_lost() || window_destroyed()) return;
  try {
    SDL_Quit();
  } catch (const DisplayConnectionLost&) {
    // Lost while shutting down: said at the end like any other moment.
  }
}

// The run's exit status, once the window has closed; what escaped the program is thrown again.
int report_end(const GameOutcome& outcome, std::ostream& err) {
  const bool lost = display_connection_lost();
  if (lost) say_display_lost(err);
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if (!outcome.end.fatal_message.empty()) err << outcome.end.fatal_message << '\n';
  return lost ? 1 : outcome.end.status;
}

}  // namespace

int run_window(const WindowOptions& options, const Program& program, std::ostream& err,
               WindowState* end_state) {
  const StopWakeUp wake_up;
  StopSignals signals;
  WindowPlatform machine(push_wake_event, options.longest_wait);
  std::unique_ptr<Window> window = open_window(options, machine, err);
  if (!window) return 1;
  SoundOpening sound;
  if (!options.mute) sound.start(machine, err);
  GameOutcome outcome;
  play_in_window(program, machine, *window, signals, outcome,
                 static_cast<int>(options.longest_wait.count()));
  sound.close(machine);
  if (end_state != nullptr) *end_state = window->state();
  window.reset();
  shut_down_sdl();
  return report_end(outcome, err);
}

}  // namespace platform::sdl
