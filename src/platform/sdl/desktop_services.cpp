// The session bus and the compose table cache, pointed at before SDL's video starts.
#include "platform/sdl/desktop_services.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform::sdl {
namespace {

// An environment variable that is set and not empty.
const char* set_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Where libdbus looks for the user's bus when none is named: a socket of the user's own.
bool user_bus_socket_exists() {
  const char* runtime = set_value("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return false;
  struct stat status {};
  const std::string path = std::string(runtime) + "/bus";
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
         status.st_uid == ::getuid();
}

void name_no_session_bus_unless_there_is_one() {
  if (set_value("DBUS_SESSION_BUS_ADDRESS") != nullptr || user_bus_socket_exists()) return;
  // A transport that libdbus does not know: every connection fails at once, without a socket,
  // a file or a process.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Makes `path` unless it is there; true when it is a directory of the user's own.
bool own_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid();
}

void keep_compose_table_in_cache() {
  if (set_value("XCOMPOSECACHE") != nullptr || ::geteuid() == 0) return;
  // The cache directory itself only under a home that is there; a missing home is not made up.
  std::string cache;
  if (const char* xdg = set_value("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = set_value("HOME"); home != nullptr && home[0] == '/') {
    struct stat status {};
    if (::stat(home, &status) != 0 || !S_ISDIR(status.st_mode)) return;
    cache = std::string(home) + "/.cache";
  } else {
    return;
  }
  const std::string ours = cache + "/kiemura";
  const std::string compose = ours + "/compose";
  if (!own_directory(cache) || !own_directory(ours) || !own_directory(compose)) return;
  ::setenv("XCOMPOSECACHE", compose.c_str(), 1);
}

}  // namespace

void prepare_desktop_services() {
  name_no_session_bus_unless_there_is_one();
  keep_compose_table_in_cache();
}

}  // namespace platform::sdl
