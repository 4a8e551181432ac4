// The program's entry: reads the options and runs the game in a window or from a script.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "app/record_mode.hpp"
#include "app/run.hpp"
#include "app/window_mode.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace {

constexpr const char* kUsage =
    "usage: kiemura [--scale N] [--fullscreen] [--mute] [--record FILE]\n"
    "       kiemura --replay FILE\n"
    "       kiemura --script FILE\n"
    "  --scale N      open the window at N times 640x480 (1 to 16; default: the largest\n"
    "                 that fits the desktop)\n"
    "  --fullscreen   start in fullscreen (Alt+Enter or F11 switches back and forth)\n"
    "  --mute         play no sound\n"
    "  --record FILE  play in the window and write a recording of the game to FILE\n"
    "  --replay FILE  play the recording in FILE again headless and check it went the same\n"
    "  --script FILE  run headless, driven by the script in FILE (- for standard input)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n";

constexpr int kMaxScale = 16;

int usage_error(const std::string& reason) {
  std::cerr << "kiemura: " << reason << "\n" << kUsage;
  return 2;
}

// A whole number from 1 to kMaxScale, written in plain digits.
std::optional<int> parse_scale(const std::string& text) {
  if (text.empty() || text.size() > 2 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int scale = std::stoi(text);
  if (scale < 1 || scale > kMaxScale) return std::nullopt;
  return scale;
}

int run_script_file(const std::string& script_path) {
  if (script_path == "-") return app::run_script(std::cin, std::cout, std::cerr);
  std::ifstream script(script_path, std::ios::binary);
  if (!script) {
    std::cerr << "kiemura: cannot open script " << platform::printable(script_path) << ": "
              << std::strerror(errno) << "\n";
    return 2;
  }
  return app::run_script(script, std::cout, std::cerr);
}

int replay_file(const std::string& path) {
  std::ifstream recording(path, std::ios::binary);
  if (!recording) {
    std::cerr << "kiemura: cannot open recording " << platform::printable(path) << ": "
              << std::strerror(errno) << "\n";
    return 2;
  }
  return app::run_replay(recording, path, std::cout, std::cerr);
}

// A standard stream that the program was started without gets /dev/null, opened the wrong way
// round so that using it fails: no file opened later takes its number, and a closed standard
// output still makes a write fail.
void occupy_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free number is taken, and the ones below are open.
      ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

int run(int argc, char** argv) {
  std::string script_path;
  bool scripted = false;
  app::WindowSettings window;
  std::string window_option;  // the first option that only the window takes
  std::string record_path;
  std::string replay_path;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (option == "--version") {
      std::cout << "kiemura " << KIEMURA_VERSION << "\n";
      return 0;
    }
    if (option == "--script") {
      if (i + 1 >= argc) return usage_error("--script needs a file name");
      script_path = argv[++i];
      scripted = true;
      continue;
    }
    if (option == "--scale") {
      if (i + 1 >= argc) return usage_error("--scale needs a number");
      const std::string value = argv[++i];
      const auto scale = parse_scale(value);
      if (!scale) {
        return usage_error("bad scale '" + value + "' (want a whole number from 1 to " +
                           std::to_string(kMaxScale) + ")");
      }
      window.scale = *scale;
    } else if (option == "--fullscreen") {
      window.fullscreen = true;
    } else if (option == "--mute") {
      window.mute = true;
    } else if (option == "--record") {
      if (i + 1 >= argc) return usage_error("--record needs a file name");
      record_path = argv[++i];
      if (record_path.empty()) return usage_error("--record needs a file name");
    } else if (option == "--replay") {
      if (i + 1 >= argc) return usage_error("--replay needs a file name");
      replay_path = argv[++i];
      continue;
    } else {
      return usage_error("unknown option '" + option + "'");
    }
    if (window_option.empty()) window_option = option;
  }
  if (!replay_path.empty()) {
    if (scripted) return usage_error("--replay and --script do not go together");
    if (!window_option.empty()) {
      return usage_error(window_option + " is for the window, not --replay");
    }
    return replay_file(replay_path);
  }
  if (scripted) {
    if (!window_option.empty())
      return usage_error(window_option + " is for the window, not --script");
    return run_script_file(script_path);
  }
  if (!app::window_available())
    return usage_error("the window is not available in this build; use --script");
  if (!record_path.empty()) return app::run_window_recorded(window, record_path, std::cerr);
  return app::run_window(window, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  occupy_closed_standard_streams();
  // A closed pipe and a file size limit make writes fail, which the program reports, rather
  // than end it unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  platform::OutputFile out;
  out.adopt(STDOUT_FILENO, "standard output");
  std::streambuf* const standard_output = std::cout.rdbuf(&out);
  int status = 1;
  // The one fatal path of every mode: whatever escapes is reported in one line, status 1.
  try {
    status = run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "kiemura: " << error.what() << "\n";
    status = 1;
  } catch (...) {
    std::cerr << "kiemura: an unexpected failure\n";
    status = 1;
  }
  // As GNU tools do: output that could not be written makes the run fail.
  const bool written = out.flush();
  std::cout.rdbuf(standard_output);
  if (!written) {
    std::cerr << "kiemura: " << out.error() << "\n";
    if (status == 0) status = 2;
  }
  return status;
}
