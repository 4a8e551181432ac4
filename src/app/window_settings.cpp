// Reading and writing the remembered window settings.
#include "app/window_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "app/xdg_directories.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace app {
namespace {

// Far larger than any display; a bigger number is not a size this program wrote.
constexpr int kMaxSide = 65535;
// The file is a few lines; a bigger one is not this program's.
constexpr std::streamsize kMaxFileBytes = 4096;

// A side in plain digits, or nothing with `out_of_range` set when it is a number but too big
// or 0.
std::optional<int> parse_side(std::string_view text, bool& out_of_range) {
  out_of_range = false;
  if (text.empty() || text.find_first_not_of("0123456789") != text.npos) return std::nullopt;
  const std::size_t digits = text.find_first_not_of('0');
  const std::string_view significant =
      digits == text.npos ? std::string_view{} : text.substr(digits);
  const int side =
      significant.size() > 5 ? kMaxSide + 1 : std::atoi(std::string(significant).c_str());
  if (side < 1 || side > kMaxSide) {
    out_of_range = true;
    return std::nullopt;
  }
  return side;
}

std::optional<bool> parse_yes_no(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  return std::nullopt;
}

}  // namespace

WindowSettings with_remembered(WindowSettings asked, const std::optional<RememberedWindow>& last) {
  if (!asked.pause) asked.pause = last ? last->pause : true;
  if (!last || asked.scale > 0) return asked;
  asked.width = last->width;
  asked.height = last->height;
  asked.fullscreen = asked.fullscreen || last->fullscreen;
  asked.maximised = last->maximised;
  return asked;
}

std::string remembered_window_path() {
  const std::string config = xdg_directory("XDG_CONFIG_HOME", ".config");
  return config.empty() ? config : config + "/kiemura/window";
}

std::optional<RememberedWindow> parse_remembered(std::string_view text, std::string& problem) {
  RememberedWindow window;
  // The line each setting was given on; 0 while it was not.
  int width_line = 0, height_line = 0, fullscreen_line = 0, maximised_line = 0, pause_line = 0;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    if (end == text.npos) {
      problem = "line " + std::to_string(line_number) + ": the file ends inside a line";
      return std::nullopt;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const std::string_view value = space == line.npos ? std::string_view{} : line.substr(space + 1);
    bool good = false;
    bool out_of_range = false;
    int given_before = 0;  // the line of an earlier value of the same setting
    // A setting that may come once, with its value.
    const auto take_side = [&](int& given_on, int& side) {
      const auto parsed = parse_side(value, out_of_range);
      good = parsed.has_value();
      if (parsed) side = *parsed;
      given_before = given_on;
      given_on = line_number;
    };
    const auto take_yes_no = [&](int& given_on, bool& flag) {
      const auto parsed = parse_yes_no(value);
      good = parsed.has_value();
      if (parsed) flag = *parsed;
      given_before = given_on;
      given_on = line_number;
    };
    if (name == "width") {
      take_side(width_line, window.width);
    } else if (name == "height") {
      take_side(height_line, window.height);
    } else if (name == "fullscreen") {
      take_yes_no(fullscreen_line, window.fullscreen);
    } else if (name == "maximised") {
      take_yes_no(maximised_line, window.maximised);
    } else if (name == "pause") {
      take_yes_no(pause_line, window.pause);
    }
    if (out_of_range) {
      problem = "line " + std::to_string(line_number) + ": the " + std::string(name) +
                " is out of range (1 to " + std::to_string(kMaxSide) + ")";
      return std::nullopt;
    }
    if (!good) {
      problem = "line " + std::to_string(line_number) + ": not a setting of the window";
      return std::nullopt;
    }
    // Two values for one setting: which one was meant is not for the program to guess.
    if (given_before != 0) {
      problem = "line " + std::to_string(line_number) + ": " + std::string(name) +
                " is given twice (also on line " + std::to_string(given_before) + ")";
      return std::nullopt;
    }
  }
  if (width_line == 0 || height_line == 0 || fullscreen_line == 0) {
    problem = "the width, the height or fullscreen is missing";
    return std::nullopt;
  }
  return window;
}

std::string format_remembered(const RememberedWindow& window) {
  std::ostringstream text;
  text << "# The window of kiemura when it last ended; rewritten at every end.\n"
       << "# pause: the game holds while the window does not have the keyboard.\n"
       << "width " << window.width << '\n'
       << "height " << window.height << '\n'
       << "fullscreen " << (window.fullscreen ? "yes" : "no") << '\n'
       << "maximised " << (window.maximised ? "yes" : "no") << '\n'
       << "pause " << (window.pause ? "yes" : "no") << '\n';
  return text.str();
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
