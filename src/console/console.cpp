// Start-up of the console services and the fatal-error path.
#include "console/console.hpp"

#include "console/display.hpp"
#include "console/idle.hpp"
#include "console/input.hpp"

namespace console {
namespace {
// Not owned: the platform given to start() must outlive all use of machine().
platform::Platform* bound_machine = nullptr;
}

void fail(const char* message) { throw FatalError(message); }

void start(platform::Platform& machine) {
  bound_machine = &machine;
  reset_display();
  reset_random();
  end_run();
  machine.attach_screen(display().pixels);
}

platform::Platform& machine() {
  // A logic_error, not a FatalError, so a handler for FatalError does not take a forgotten start()
  // for a console error.
  if (bound_machine == nullptr) throw std::logic_error("console used before console::start");
  return *bound_machine;
}

}  // namespace console
