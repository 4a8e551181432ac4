// The remembered window settings: their text, and how they meet the command line.
#include "app/window_settings.hpp"

#include <cstdlib>
#include <sstream>

namespace app {
namespace {

// Far larger than any display; a bigger number is not a size this program wrote.
constexpr int kMaxSide = 65535;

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

}  // namespace app
