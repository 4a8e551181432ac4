// Opening a file for reading on Windows, by its UTF-16 name (_wfopen underneath), so that a name
// the ANSI code page cannot hold is opened too.
#include "platform/file_reading.hpp"

#include "platform/win32/wide_text.hpp"

namespace platform {

bool open_to_read(std::ifstream& stream, const std::string& path) {
  stream.open(win32::wide(path).c_str(), std::ios::binary);
  return stream.is_open();
}

}  // namespace platform
