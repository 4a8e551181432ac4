// The program's entry: reads the options and runs the game in a window or from a script.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/keeping.hpp"
#include "app/process_start.hpp"
#include "app/record_mode.hpp"
#include "app/run.hpp"
#include "app/scores_mode.hpp"
#include "app/watch_mode.hpp"
#include "app/window_mode.hpp"
#include "licences.hpp"
#include "platform/file_reading.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace {

constexpr const char* kUsage =
    "usage: kiemura [--scale N] [--fullscreen] [--integer] [--mute] [--pause | --no-pause]\n"
    "               [--record FILE] [--no-keep]\n"
    "       kiemura [--scale N] [--fullscreen] [--integer] [--mute] --watch FILE\n"
    "       kiemura --replay FILE [--gif OUT.gif]\n"
    "       kiemura --script FILE\n"
    "       kiemura --scores [SPEED]\n"
    "       kiemura --keep FILE...\n"
    "  --scale N      open the window at N times 640x480 (1 to 16; default: the size it had\n"
    "                 last time, else the largest that fits the desktop)\n"
    "  --fullscreen   start in fullscreen (Alt+Enter or F11 switches back and forth)\n"
    "  --integer      scale the picture by whole numbers only, never by a fraction\n"
    "  --mute         play no sound\n"
    "  --pause        hold the game while the window does not have the keyboard (the\n"
    "                 default; remembered)\n"
    "  --no-pause     play on while the window does not have the keyboard (remembered)\n"
    "  --record FILE  play in the window and write a recording of the game to FILE\n"
    "  --no-keep      play in the window without keeping the game among the best games\n"
    "  --watch FILE   watch the recording in FILE in the window at the pace it was played\n"
    "                 (Space pauses, Right arrow four times as fast, Esc stops)\n"
    "  --replay FILE  play the recording in FILE again headless and check it went the same\n"
    "  --gif OUT.gif  with --replay: write the game as an animated GIF to OUT.gif\n"
    "  --script FILE  run headless, driven by the script in FILE (- for standard input)\n"
    "  --scores       show the best games, each with its recording (SPEED: at that speed)\n"
    "  --keep FILE... replay the recordings and add their games to the best games\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and the licences and exit\n"
    "Options take their value as --scale 3 or --scale=3.\n";

// The version, the copyright and the licences of the code and of the font compiled in.
constexpr const char* kVersionHeading = "kiemura " KIEMURA_VERSION
                                        "\n"
                                        "Copyright (c) The Kiemura developers\n";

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

// Standard input read straight from its descriptor. A read that fails throws, as a file's buffer
// does, so that a script that cannot be read (standard input closed, or a directory) is told
// from an empty one.
class StandardInput : public std::streambuf {
 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::ios_base::failure(std::strerror(errno));
      if (got == 0) return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + got);
      return traits_type::to_int_type(buffer_[0]);
    }
  }

 private:
  char buffer_[65536] = {};
};

int run_script_file(const std::string& script_path) {
  if (script_path == "-") {
    StandardInput input;
    std::istream script(&input);
    return app::run_script(script, std::cout, std::cerr,
                           platform::input_file(STDIN_FILENO, "on standard input", "the script"));
  }
  std::ifstream script;
  if (!platform::open_to_read(script, script_path)) {
    std::cerr << "kiemura: cannot open script " << platform::printable(script_path) << ": "
              << std::strerror(errno) << "\n";
    return 2;
  }
  return app::run_script(script, std::cout, std::cerr,
                         platform::input_file(script_path, "the script"));
}

int replay_file(const std::string& path, const std::string& gif_path) {
  std::ifstream recording;
  if (!platform::open_to_read(recording, path)) {
    std::cerr << "kiemura: cannot open recording " << platform::printable(path) << ": "
              << std::strerror(errno) << "\n";
    return 2;
  }
  app::report_interrupted_copy(path, std::cerr);
  if (!gif_path.empty()) {
    return app::run_replay_to_gif(recording, path, gif_path, std::cout, std::cerr);
  }
  return app::run_replay(recording, path, std::cout, std::cerr);
}

// The options' codes for getopt_long; none has a one-letter form.
enum Option : int {
  kHelp = 256,
  kVersionOption,
  kScript,
  kScale,
  kFullscreen,
  kInteger,
  kMute,
  kPause,
  kNoPause,
  kRecord,
  kReplay,
  kWatch,
  kGif,
  kScores,
  kKeep,
  kNoKeep,
};

// What the command line asks for.
struct Request {
  std::string script_path;
  bool scripted = false;
  app::WindowSettings window;
  std::string window_option;  // the first option that only the window takes
  std::string record_path;
  std::string replay_path;
  std::string watch_path;
  bool watching = false;
  std::string gif_path;
  bool gif = false;
  app::Keep keep = app::Keep::yes;
  std::string table_option;  // --scores or --keep, which go alone
  std::optional<float> scores_speed;
  std::vector<std::string> keep_paths;
};

// The options that only the window takes.
bool for_the_window_only(int code) {
  switch (code) {
    case kScale:
    case kFullscreen:
    case kInteger:
    case kMute:
    case kPause:
    case kNoPause:
    case kRecord:
    case kNoKeep:
      return true;
    default:
      return false;
  }
}

// Takes one option from getopt_long into `request`: `name` is the option's word without its
// value, `given` the whole word. An exit status when the run ends here (--help, --version, a
// bad option).
std::optional<int> take_option(int code, const std::string& name, const std::string& given,
                               Request& request) {
  switch (code) {
    case kHelp:
      std::cout << kUsage;
      return 0;
    case kVersionOption:
      std::cout << kVersionHeading << kLicences;
      return 0;
    case kScript:
      request.script_path = optarg;
      request.scripted = true;
      return std::nullopt;
    case kScale: {
      const auto scale = parse_scale(optarg);
      if (!scale) {
        return usage_error("bad scale '" + platform::printable(optarg) +
                           "' (want a whole number from 1 to " + std::to_string(kMaxScale) + ")");
      }
      request.window.scale = *scale;
      return std::nullopt;
    }
    case kFullscreen:
      request.window.fullscreen = true;
      return std::nullopt;
    case kInteger:
      request.window.integer = true;
      return std::nullopt;
    case kMute:
      request.window.mute = true;
      return std::nullopt;
    case kPause:
    case kNoPause:
      request.window.pause = code == kPause;
      return std::nullopt;
    case kRecord:
      request.record_path = optarg;
      if (request.record_path.empty()) return usage_error("--record needs a file name");
      return std::nullopt;
    case kReplay:
      request.replay_path = optarg;
      return std::nullopt;
    case kWatch:
      request.watch_path = optarg;
      request.watching = true;
      return std::nullopt;
    case kGif:
      request.gif_path = optarg;
      request.gif = true;
      if (request.gif_path.empty()) return usage_error("--gif needs a file name");
      return std::nullopt;
    case kScores:
    case kKeep:
      if (!request.table_option.empty() && request.table_option != name) {
        return usage_error(request.table_option + " and " + name + " do not go together");
      }
      request.table_option = name;
      if (code == kKeep) request.keep_paths.emplace_back(optarg);
      if (code == kScores && optarg != nullptr) {
        request.scores_speed = app::parse_speed(optarg);
        if (!request.scores_speed) {
          return usage_error("bad speed '" + platform::printable(optarg) + "' (want a number)");
        }
      }
      return std::nullopt;
    case kNoKeep:
      request.keep = app::Keep::no;
      return std::nullopt;
    case ':':
      return usage_error(platform::printable(name) + " needs a value");
    default:
      // getopt_long names a known option that was given a value in optopt.
      if (optopt >= kHelp) return usage_error(platform::printable(name) + " takes no value");
      return usage_error("unknown option '" + platform::printable(given) + "'");
  }
}

// Reads the command line into `request`; an exit status when the run ends here.
std::optional<int> read_options(int argc, char** argv, Request& request) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersionOption},
      {"script", required_argument, nullptr, kScript},
      {"scale", required_argument, nullptr, kScale},
      {"fullscreen", no_argument, nullptr, kFullscreen},
      {"integer", no_argument, nullptr, kInteger},
      {"mute", no_argument, nullptr, kMute},
      {"pause", no_argument, nullptr, kPause},
      {"no-pause", no_argument, nullptr, kNoPause},
      {"record", required_argument, nullptr, kRecord},
      {"replay", required_argument, nullptr, kReplay},
      {"watch", required_argument, nullptr, kWatch},
      {"gif", required_argument, nullptr, kGif},
      {"scores", optional_argument, nullptr, kScores},
      {"keep", required_argument, nullptr, kKeep},
      {"no-keep", no_argument, nullptr, kNoKeep},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages say it in this program's words
  // "+": options end at the first other argument, which is then refused.
  for (;;) {
    const int previous = optind;
    const int code = getopt_long(argc, argv, "+:", kOptions, nullptr);
    if (code == -1) break;
    // With "+" every call takes its option word from argv[previous].
    const std::string given = argv[previous];
    const std::string name = given.substr(0, given.find('='));
    if (const auto status = take_option(code, name, given, request)) return status;
    if (for_the_window_only(code) && request.window_option.empty()) request.window_option = name;
    // --scores takes the next argument when it is a number (--scores 60, --scores -5), and
    // every argument after --keep is a file to keep.
    if (code == kScores && optarg == nullptr && optind < argc && app::parse_speed(argv[optind])) {
      request.scores_speed = app::parse_speed(argv[optind++]);
    }
    if (code == kKeep) {
      for (; optind < argc; ++optind) request.keep_paths.emplace_back(argv[optind]);
    }
  }
  if (optind < argc) {
    return usage_error("unknown option '" + platform::printable(argv[optind]) + "'");
  }
  return std::nullopt;
}

int table_requested(const Request& request) {
  for (const auto& [given, option] : {std::pair{request.scripted, "--script"},
                                      {!request.replay_path.empty(), "--replay"},
                                      {request.watching, "--watch"},
                                      {request.gif, "--gif"}}) {
    if (given) return usage_error(request.table_option + " and " + option + " do not go together");
  }
  if (!request.window_option.empty()) {
    return usage_error(request.window_option + " is for the window, not " + request.table_option);
  }
  if (request.table_option == "--keep") {
    return app::keep_recordings(request.keep_paths, std::cout, std::cerr);
  }
  return app::print_scores(request.scores_speed, std::cout, std::cerr);
}

int replay_requested(const Request& request) {
  if (request.scripted) return usage_error("--replay and --script do not go together");
  if (request.watching) return usage_error("--replay and --watch do not go together");
  if (!request.window_option.empty()) {
    return usage_error(request.window_option + " is for the window, not --replay");
  }
  return replay_file(request.replay_path, request.gif_path);
}

int watch_requested(const Request& request) {
  if (request.scripted) return usage_error("--watch and --script do not go together");
  if (!request.record_path.empty()) return usage_error("--watch and --record do not go together");
  if (!app::window_available())
    return usage_error("the window is not available in this build; use --replay");
  return app::run_window_watched(request.window, request.watch_path, std::cerr);
}

int script_requested(const Request& request) {
  if (!request.window_option.empty())
    return usage_error(request.window_option + " is for the window, not --script");
  return run_script_file(request.script_path);
}

int game_in_window_requested(const Request& request) {
  if (!app::window_available())
    return usage_error("the window is not available in this build; use --script");
  return app::run_window_kept(request.window, request.record_path, request.keep, std::cerr);
}

int run(int argc, char** argv) {
  Request request;
  if (const auto status = read_options(argc, argv, request)) return *status;
  if (!request.table_option.empty()) return table_requested(request);
  if (request.gif && request.replay_path.empty()) return usage_error("--gif goes with --replay");
  if (!request.replay_path.empty()) return replay_requested(request);
  if (request.watching) return watch_requested(request);
  if (request.scripted) return script_requested(request);
  return game_in_window_requested(request);
}

}  // namespace

int main(int argc, char** argv) {
  app::prepare_process(argc, argv);
  // The standard streams stay synchronised with C's: the window's threads write their notices
  // to standard error at the same time, which only that makes safe. Standard output goes
  // through a buffer of its own, below.
  platform::OutputFile out;
  out.adopt(STDOUT_FILENO, "standard output");
  std::streambuf* const standard_output = std::cout.rdbuf(&out);
  // Standard error is not tied to standard output, whose buffer belongs to the main thread.
  // Where the order of the two matters (a script's events, then its error), the output is
  // flushed first.
  std::cerr.tie(nullptr);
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
