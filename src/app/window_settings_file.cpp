// Where the remembered window settings are kept (XDG) and reading and writing that file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "app/window_settings.hpp"
#include "app/xdg_directories.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace app {
namespace {

// The file is a few lines; a bigger one is not this program's.
constexpr std::streamsize kMaxFileBytes = 4096;

}  // namespace

std::string remembered_window_path() {
  const std::string config = xdg_directory("XDG_CONFIG_HOME", ".config");
  return config.empty() ? config : config + "/kiemura/window";
}

std::optional<RememberedWindow> load_remembered(const std::string& path, std::ostream& err) {
  if (path.empty()) return std::nullopt;
  const std::string shown = platform::printable(path);
  if (const std::string left = platform::interrupted_copy(path); !left.empty()) {
    err << "kiemura: " << left << '\n';
  }
  // Opened without waiting, and read only when it is a regular file: a FIFO or a device in its
  // place would keep the start waiting for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    err << "kiemura: ignoring the window settings in " << shown << ": " << std::strerror(errno)
        << '\n';
    return std::nullopt;
  }
  std::string problem;
  std::optional<RememberedWindow> window;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = "not a regular file";
  } else {
    std::string text(static_cast<std::size_t>(kMaxFileBytes) + 1, '\0');
    std::size_t got = 0;
    bool read_failed = false;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        read_failed = n < 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (read_failed) {
      problem = "cannot read it";
    } else if (got > static_cast<std::size_t>(kMaxFileBytes)) {
      problem = "too big for window settings";
    } else {
      text.resize(got);
      window = parse_remembered(text, problem);
    }
  }
  ::close(fd);
  if (!window)
    err << "kiemura: ignoring the window settings in " << shown << ": " << problem << '\n';
  return window;
}

namespace {

// Makes the directory `path` unless it is there; its parent must be there already.
bool make_directory(const std::string& path, std::string& problem) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  problem = "cannot create " + platform::printable(path) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::string save_remembered(const std::string& path, const RememberedWindow& window) {
  if (path.empty()) return "no home directory to keep the window settings in";
  // Only the program's own directory is made, and the configuration directory under a home
  // that is there: a home or a configuration directory that is missing is not made up.
  const std::string directory = path.substr(0, path.rfind('/'));
  const std::string config = directory.substr(0, directory.rfind('/'));
  const std::string base = config.substr(0, config.rfind('/'));
  struct stat status {};
  if (::stat(base.empty() ? "/" : base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return "there is no directory " + platform::printable(base.empty() ? "/" : base);
  }
  std::string problem;
  if ((!config.empty() && !make_directory(config, problem)) ||
      !make_directory(directory, problem)) {
    return problem;
  }
  platform::OutputFile file;
  if (problem = file.open(path, platform::Targets::regular_only); !problem.empty()) return problem;
  std::ostream(&file) << format_remembered(window);
  return file.commit();
}

}  // namespace app
