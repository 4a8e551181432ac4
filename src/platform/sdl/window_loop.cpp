// The main thread's loop: events, pictures and the end of the run; the game on its own thread.
#include "platform/sdl/window_loop.hpp"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <ostream>
#include <thread>

#include "platform/sdl/speaker.hpp"

namespace platform::sdl {
namespace {

std::atomic<bool> stop_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void note_stop_signal(int) { stop_signal.store(true); }

// SIGINT and SIGTERM ask the run to end like a closed window; the handlers that were there
// before come back when the run is over.
class StopSignals {
 public:
  StopSignals() {
    stop_signal.store(false);
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_interrupt_);
    sigaction(SIGTERM, &action, &old_terminate_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &old_interrupt_, nullptr);
    sigaction(SIGTERM, &old_terminate_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  bool caught() const { return stop_signal.load(); }

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_terminate_ {};
};

// How often the main thread looks at the stop signals when nothing else wakes it.
constexpr int kIdleWaitMs = 50;

}  // namespace

int run_window(const WindowOptions& options, const Program& program, std::ostream& err,
               WindowState* end_state) {
  StopSignals signals;
  WindowPlatform machine(push_wake_event);
  std::string problem;
  WindowOptions with_notes = options;
  if (with_notes.notes == nullptr) with_notes.notes = &err;
  std::unique_ptr<Window> window = Window::open(with_notes, machine, problem);
  if (!window) {
    SDL_Quit();
    err << "kiemura: cannot open the window: " << problem << '\n';
    return 1;
  }
  std::unique_ptr<Speaker> speaker;
  if (!options.mute) {
    speaker = Speaker::open(problem);
    if (!speaker) err << "kiemura: no sound, playing silently: " << problem << '\n';
  }
  machine.set_speaker(speaker.get());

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
      window->step(kIdleWaitMs);
      if (window->close_requested() || signals.caught()) machine.request_stop();
    }
  } catch (...) {
    // The game thread must not outlive the window it draws into.
    machine.request_stop();
    game.join();
    throw;
  }
  game.join();

  speaker.reset();
  if (end_state != nullptr) *end_state = window->state();
  window.reset();
  SDL_Quit();
  if (failure) std::rethrow_exception(failure);
  if (!end.fatal_message.empty()) err << end.fatal_message << '\n';
  return end.status;
}

}  // namespace platform::sdl
