// The XDG base directories, as the XDG Base Directory Specification reads them.
#include "app/xdg_directories.hpp"

#include <cstdlib>

namespace app {

std::string xdg_directory(const char* variable, const char* under_home) {
  const char* set = std::getenv(variable);
  if (set != nullptr && set[0] == '/') return set;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/" + under_home;
  return {};
}

}  // namespace app
