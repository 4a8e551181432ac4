// The headless platform and its script.
#include "platform/headless/script_platform.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/cp437.hpp"
#include "platform/headless/screen_text.hpp"
#include "platform/idle_sleep.hpp"
#include "platform/png.hpp"
#include "platform/printable.hpp"

namespace platform::headless {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Far more than any command needs; a longer line is refused before it is read whole.
constexpr std::size_t kMaxLineBytes = std::size_t{64} * 1024;
// How much of a bad word an error message shows.
constexpr std::size_t kMaxQuotedCharacters = 60;

enum class LineRead { line, end, too_long };

// The next line of `in` without its line feed, `end` when nothing is left. Reads no further than
// kMaxLineBytes into a line. A last line without a line feed leaves `in` at its end (eof).
LineRead read_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* const source = in.rdbuf();
  const std::istream::sentry ready(in, /*noskipws=*/true);
  if (!ready) return LineRead::end;
  for (;;) {
    std::char_traits<char>::int_type next = 0;
    try {
      next = source->sbumpc();
    } catch (...) {
      // The stream's buffer reports a failed read by throwing.
      in.setstate(std::ios::badbit);
      return LineRead::end;
    }
    if (std::char_traits<char>::eq_int_type(next, std::char_traits<char>::eof())) {
      in.setstate(std::ios::eofbit);
      if (line.empty()) {
        in.setstate(std::ios::failbit);
        return LineRead::end;
      }
      return LineRead::line;
    }
    const char c = std::char_traits<char>::to_char_type(next);
    if (c == '\n') return LineRead::line;
    if (line.size() == kMaxLineBytes) return LineRead::too_long;
    line += c;
  }
}

std::string trim_left(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A decimal number of seconds (digits, optionally a point and more digits) as whole
// milliseconds, rounded up so that a wait is never shorter than asked.
std::optional<std::int64_t> parse_seconds(const std::string& text) {
  const auto point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if ((whole.empty() && fraction.empty()) || (!whole.empty() && !all_digits(whole)) ||
      (point != std::string::npos && !all_digits(fraction)) || whole.size() > 9) {
    return std::nullopt;
  }
  std::int64_t ms = whole.empty() ? 0 : std::stoll(whole) * 1000;
  constexpr std::int64_t kPlaces[] = {100, 10, 1};
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const std::int64_t digit = fraction[i] - '0';
    if (i < 3) {
      ms += digit * kPlaces[i];
    } else if (digit != 0) {
      ms += 1;
      break;
    }
  }
  return ms;
}

// HH:MM:SS.CC as milliseconds since midnight.
std::optional<std::int64_t> parse_clock(const std::string& text) {
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') {
    return std::nullopt;
  }
  const std::string parts[] = {text.substr(0, 2), text.substr(3, 2), text.substr(6, 2),
                               text.substr(9, 2)};
  for (const auto& part : parts) {
    if (!all_digits(part)) return std::nullopt;
  }
  const int h = std::stoi(parts[0]), m = std::stoi(parts[1]), s = std::stoi(parts[2]),
            c = std::stoi(parts[3]);
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return ((h * 60LL + m) * 60 + s) * 1000 + c * 10LL;
}

// A word of the script in quotes for an error message: control characters shown as \xNN, and
// no more than the start of a long word.
std::string quoted(const std::string& word) {
  return "'" + printable(word, kMaxQuotedCharacters) + "'";
}

}  // namespace

ScriptPlatform::ScriptPlatform(std::istream& script, std::ostream& events)
    : script_(script), events_(events) {}

std::optional<KeyPair> ScriptPlatform::take_key() {
  tick();
  return type_ahead_.pop();
}

std::uint64_t ScriptPlatform::key_downs() {
  tick();
  return key_downs_;
}

std::uint64_t ScriptPlatform::key_downs_at_start() {
  const std::uint64_t before = key_downs_;
  tick();
  return before;
}

std::int64_t ScriptPlatform::time_of_day_us() {
  tick();
  return (start_of_day_ms_ + now_ms_) % kMsPerDay * 1000;
}

void ScriptPlatform::idle(std::optional<std::int64_t> wake_at_us) {
  // Keys arrive only from script lines, and those run inside reads: nothing has arrived since
  // the last read. The next line runs in the read at resume_at_ms_; a clock read's answer can
  // change first at `wake_at_us`, however far off that lies.
  std::int64_t next_change_ms = resume_at_ms_;
  if (wake_at_us) {
    const std::int64_t now_us = (start_of_day_ms_ + now_ms_) % kMsPerDay * 1000;
    const std::int64_t until_us =
        idle_sleep_us(*wake_at_us, now_us, (resume_at_ms_ - now_ms_) * 1000);
    next_change_ms =
        std::min(next_change_ms, now_ms_ + std::max<std::int64_t>(0, (until_us + 999) / 1000));
  }
  // The read after this one advances the clock by its millisecond onto that moment.
  now_ms_ = std::max(now_ms_, next_change_ms - 1);
}

void ScriptPlatform::bell() { report("beep"); }

std::string ScriptPlatform::time_text() const {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(now_ms_ / 1000),
                static_cast<long long>(now_ms_ % 1000));
  return text;
}

void ScriptPlatform::report(const std::string& what) {
  events_ << what << ' ' << time_text() << '\n';
  events_.flush();
}

void ScriptPlatform::error(const std::string& message) const {
  throw ScriptError{line_number_, message};
}

void ScriptPlatform::tick() {
  ++now_ms_;
  run_due_lines();
}

void ScriptPlatform::run_due_lines() {
  while (now_ms_ >= resume_at_ms_) {
    std::string line;
    const LineRead read = read_line(script_, line);
    if (read == LineRead::end) {
      if (script_.bad()) {
        ++line_number_;  // the line that could not be read
        error("cannot read the script");
      }
      report("running");
      throw ScriptEnded{};
    }
    ++line_number_;
    if (read == LineRead::too_long) {
      error("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    }
    if (script_.eof()) error("the last line has no end of line: the script looks truncated");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run_line(line);
    events_.flush();
  }
}

void ScriptPlatform::run_line(const std::string& raw) {
  if (!decode_utf8(raw)) error("the line is not UTF-8");
  const std::string line = trim_left(raw);
  if (line.empty() || line[0] == '#') return;
  const auto blank = line.find_first_of(" \t");
  const std::string command = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  std::istringstream words(rest);
  std::vector<std::string> arguments;
  for (std::string word; words >> word;) arguments.push_back(word);

  const bool first = !any_command_;
  any_command_ = true;
  if (command == "clock") {
    if (!first) error("clock must come before any other command");
    if (arguments.size() != 1) error("clock takes one time of day, HH:MM:SS.CC");
    const auto start = parse_clock(arguments[0]);
    if (!start) error("bad time of day " + quoted(arguments[0]) + " (want HH:MM:SS.CC)");
    // The clock names the time of day at virtual time 0, the start of the run.
    start_of_day_ms_ = *start;
  } else if (command == "wait") {
    if (arguments.size() != 1) error("wait takes one number of seconds");
    const auto ms = parse_seconds(arguments[0]);
    if (!ms) error("bad number of seconds " + quoted(arguments[0]));
    resume_at_ms_ = now_ms_ + *ms;
  } else if (command == "key") {
    if (arguments.empty()) error("key needs at least one key name");
    std::vector<ScriptKey> keys;
    for (const auto& name : arguments) {
      const auto key = parse_key_name(name);
      if (!key) error("unknown key name " + quoted(name));
      keys.push_back(*key);
    }
    deliver(keys);
  } else if (command == "type") {
    const std::string text = blank == std::string::npos ? "" : line.substr(blank + 1);
    const auto keys = keys_for_text(text);
    if (!keys) error("type: a character of the text is not in code page 437");
    deliver(*keys);
  } else if (command == "shot") {
    if (arguments.size() != 1) error("shot takes one file name");
    static const Pixels kBlank{};
    const std::string problem =
        write_png(arguments[0], screen_ != nullptr ? *screen_ : kBlank, inputs_);
    if (!problem.empty()) error(problem);
  } else if (command == "text") {
    if (!arguments.empty()) error("text takes no arguments");
    static const Pixels kBlank{};
    events_ << "text " << time_text() << '\n';
    for (const auto& row : screen_text(screen_ != nullptr ? *screen_ : kBlank)) {
      events_ << row << '\n';
    }
  } else {
    error("unknown command " + quoted(command));
  }
}

void ScriptPlatform::deliver(const std::vector<ScriptKey>& keys) {
  for (const ScriptKey& key : keys) {
    ++key_downs_;
    if (key.pair && !type_ahead_.push(*key.pair)) bell();
  }
}

}  // namespace platform::headless
