// The program's entry: reads the options and runs the game in a window or from a script.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "app/run.hpp"

namespace {

constexpr const char* kUsage =
    "usage: kiemura [--script FILE]\n"
    "  --script FILE  run headless, driven by the script in FILE (- for standard input)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n";

int usage_error(const std::string& reason) {
  std::cerr << "kiemura: " << reason << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::string script_path;
  bool scripted = false;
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
    return usage_error("unknown option '" + option + "'");
  }
  if (!scripted) return usage_error("the window is not available in this build; use --script");
  if (script_path == "-") return app::run_script(std::cin, std::cout, std::cerr);
  std::ifstream script(script_path, std::ios::binary);
  if (!script) {
    std::cerr << "kiemura: cannot open script " << script_path << ": " << std::strerror(errno)
              << "\n";
    return 2;
  }
  return app::run_script(script, std::cout, std::cerr);
}
