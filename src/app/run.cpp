// The headless scripted run and how its ends become an exit status.
#include "app/run.hpp"

#include <istream>
#include <ostream>

#include "platform/headless/script_platform.hpp"

namespace app {

// Runs the program headless against a script and turns its ends into a status: the outcome's own,
// with an `exit` or `error` event line, 2 for a script error, and 0 when the script ends before
// the program does.
int run_script(std::istream& script, std::ostream& out, std::ostream& err,
               std::optional<platform::InputFile> script_file) {
  platform::headless::ScriptPlatform machine(script, out);
  if (script_file) machine.read_from(std::move(*script_file));
  try {
    const Outcome outcome = run_program(machine);
    if (!outcome.fatal_message.empty()) {
      machine.report("error " + outcome.fatal_message);
      err << outcome.fatal_message << '\n';
    } else {
      machine.report("exit " + std::to_string(outcome.status));
    }
    return outcome.status;
  } catch (const platform::headless::ScriptError& error) {
    // Puts the events written so far ahead of the message.
    out.flush();
    err << "script:" << error.line << ": " << error.message << '\n';
    return 2;
  } catch (const platform::headless::ScriptEnded&) {
    return 0;
  }
}

}  // namespace app
