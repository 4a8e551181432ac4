// Opening a file that the user named for reading. The program keeps its paths in UTF-8; on
// Windows the name is opened as UTF-16, so that a name outside the ANSI code page is found.
#pragma once

#include <fstream>
#include <string>

namespace platform {

// Opens the file `path` (UTF-8) into `stream` in binary mode, as std::ifstream opens one: links
// are followed, and a FIFO or a device is read as it comes. False, with errno telling why, when
// it cannot be opened.
bool open_to_read(std::ifstream& stream, const std::string& path);

}  // namespace platform
