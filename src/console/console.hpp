// Start-up of the console services and their one fatal-error path.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/platform.hpp"

namespace console {

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";

// A console operation was given a value outside its range. Unwinds to the entry point, which
// reports the message and ends the run with status 1.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* message);

// Binds the console services to a platform and puts everything they own (display, keyboard
// state, random source) into its program-start state. Called once per run; tests call it again
// to start a fresh run.
void start(platform::Platform& machine);

// The platform bound by start().
platform::Platform& machine();

}  // namespace console
