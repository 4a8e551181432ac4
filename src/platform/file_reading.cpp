// Opening a file for reading on a POSIX system, where a path is the bytes it is given.
#include "platform/file_reading.hpp"

namespace platform {

bool open_to_read(std::ifstream& stream, const std::string& path) {
  stream.open(path, std::ios::binary);
  return stream.is_open();
}

}  // namespace platform
