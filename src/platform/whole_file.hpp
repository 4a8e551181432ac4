// Files that appear whole or not at all: they are written to PATH.part, which takes the place of
// PATH only once it is complete, so a failed or interrupted write leaves nothing half-written.
#pragma once

#include <string>

namespace platform {

// Where the file for `path` is written until it is complete.
std::string part_path(const std::string& path);

// Ends the write of `path`: when `written`, the part file takes its place; otherwise, or when that
// fails, the part file is removed. Returns an empty string, or what went wrong.
std::string finish_part_file(const std::string& path, bool written);

}  // namespace platform
