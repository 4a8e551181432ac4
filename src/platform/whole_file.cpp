// Files that appear whole or not at all.
#include "platform/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

std::string part_path(const std::string& path) { return path + ".part"; }

std::string finish_part_file(const std::string& path, bool written) {
  const std::string temporary = part_path(path);
  if (!written) {
    std::remove(temporary.c_str());
    return "cannot write " + path;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return "cannot write " + path + ": " + reason;
  }
  return {};
}

}  // namespace platform
