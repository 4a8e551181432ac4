// Running the program on a platform: the headless scripted run and the window.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "platform/whole_file.hpp"

namespace app {

// How a run of the game ended.
struct Outcome {
  int status = 0;
  std::string fatal_message;  // set when a console operation failed (status 1)
};

// Starts the console services on `machine` and runs the game from its title screen until it
// ends. Exceptions other than the program's own ends pass through.
Outcome run_program(platform::Platform& machine);

// `kiemura --script`: runs the program headless, driven by `script`, with its events on `out`
// and its error messages on `err`; `script_file`, when the script is a file, is one that no
// `shot` may replace. Returns the exit status.
int run_script(std::istream& script, std::ostream& out, std::ostream& err,
               std::optional<platform::InputFile> script_file = std::nullopt);

}  // namespace app
