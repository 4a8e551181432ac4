// The XDG base directories: the data, configuration and cache folders from the environment,
// where an absolute path is set, else their usual places under the home folder.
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
