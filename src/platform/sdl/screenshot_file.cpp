// The pictures directory (XDG) and a screenshot write that never replaces a file.
#include "platform/sdl/screenshot_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/png.hpp"
#include "platform/printable.hpp"

namespace platform::sdl {
namespace {

// The directory a user-dirs.dirs line such as XDG_PICTURES_DIR="$HOME/Pictures" names: an
// absolute path, or one under $HOME; empty for anything else.
std::string pictures_from_user_dirs(const std::string& path, const std::string& home) {
  std::ifstream file(path);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  while (std::getline(file, line)) {
    if (line.compare(0, kKey.size(), kKey) != 0 || line.size() < kKey.size() + 1 ||
        line.back() != '"') {
      continue;
    }
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      return home + value.substr(5);
    }
    if (!value.empty() && value[0] == '/') return value;
    return {};
  }
  return {};
}

}  // namespace

std::string pictures_directory() {
  if (const char* pictures = std::getenv("XDG_PICTURES_DIR");
      pictures != nullptr && pictures[0] == '/') {
    return pictures;
  }
  const char* home_env = std::getenv("HOME");
  if (home_env == nullptr || home_env[0] != '/') return {};
  const std::string home = home_env;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_dir =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  const std::string named = pictures_from_user_dirs(config_dir + "/user-dirs.dirs", home);
  return named.empty() ? home + "/Pictures" : named;
}

SavedScreenshot save_screenshot(const Pixels& pixels, const std::string& directory,
                                std::time_t when) {
  if (directory.empty()) return {{}, "no home directory for screenshots"};
  // Only the pictures directory itself is made, in a directory that is there: a missing home is
  // not made up.
  struct stat status {};
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    return {{}, "cannot create " + printable(directory) + ": " + std::strerror(errno)};
  }
  if (::stat(directory.c_str(), &status) != 0) {
    return {{}, "cannot create " + printable(directory) + ": " + std::strerror(errno)};
  }
  if (!S_ISDIR(status.st_mode)) {
    return {{}, "cannot create " + printable(directory) + ": " + std::strerror(ENOTDIR)};
  }
  // The whole picture is written under a name of its own first; a hard link then gives it its
  // final name only when that name is free, which a rename could not promise. Until then,
  // messages name the screenshot by the name it is meant to have.
  const std::string written = directory + "/." + screenshot_name(when) + ".new";
  if (std::string problem =
          write_png(written, pixels, {}, printable(directory + "/" + screenshot_name(when)));
      !problem.empty()) {
    return {{}, problem};
  }
  SavedScreenshot saved;
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string path = directory + "/" + screenshot_name(when, attempt);
    if (::link(written.c_str(), path.c_str()) == 0) {
      saved.path = path;
      break;
    }
    if (errno != EEXIST) {
      saved.problem = "cannot write " + printable(path) + ": " + std::strerror(errno);
      break;
    }
  }
  if (saved.path.empty() && saved.problem.empty()) {
    saved.problem = "no free name in " + printable(directory);
  }
  std::remove(written.c_str());
  return saved;
}

}  // namespace platform::sdl
