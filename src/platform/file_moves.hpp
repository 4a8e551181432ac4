// Inside the file writer: the moves of whole files that its shared steps (output_file.cpp) take
// from the system's own writer (whole_file.cpp, win32/whole_file.cpp), and what those give back.
#pragma once

#include <string>

#include "platform/whole_file.hpp"

namespace platform {

// Gives `from` the name `to` only while `to` is free; false when that failed, the reason then in
// last_file_error().
bool rename_without_replacing(const std::string& from, const std::string& to);
// Puts the complete file `from` in the place of `to`, replacing what is there; false when that
// failed, the reason then in last_file_error().
bool replace_file(const std::string& from, const std::string& to);
void remove_file(const std::string& path);

// What has the name `path`, links not followed.
enum class Found { nothing, regular_file, other };
Found what_is_at(const std::string& path);

// Why the last of the calls above that failed did ("No space left on device").
std::string last_file_error();

// Tells the observer of observe_copy_steps, if there is one, that a copy in place reached `step`.
void copy_step(CopyStep step);
// What interrupted_copy says of `part`, left beside the file that `path` leads to.
std::string stopped_copy_message(const std::string& path, const std::string& part);

}  // namespace platform
