// Running the program on any platform and turning its ends into an outcome; the browser build
// links this file alone of the entry's.
#include "app/run.hpp"
#include "console/console.hpp"
#include "game/game.hpp"
#include "game/state.hpp"

namespace app {

Outcome run_program(platform::Platform& machine) {
  try {
    console::start(machine);
    game::reset_state();
    game::main_menu();
  } catch (const platform::ProgramExit& end) {
    return Outcome{end.status, {}};
  } catch (const console::FatalError& error) {
    return Outcome{1, error.what()};
  }
}

}  // namespace app
