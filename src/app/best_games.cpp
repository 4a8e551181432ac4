// The table of best games: ranking, choosing what stays and the index.
#include "app/best_games.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>
#include <set>

#include "platform/local_time.hpp"
#include "platform/printable.hpp"
#include "platform/record/recording_format.hpp"

namespace app {
namespace {

constexpr std::string_view kIndexMagic = "kiemura-best-games 1";

template <typename Number>
bool parse_number(std::string_view text, Number& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0') || text[0] == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

bool parse_hex8(std::string_view text, std::uint32_t& value) {
  if (text.size() != 8 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return true;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) return fields;
    start = space + 1;
  }
}

}  // namespace

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// A recording of the folder itself: a plain name of letters, digits, dots, dashes and
// underscores ending in .rec, never a path or a hidden file.
bool is_recording_name(std::string_view name) {
  if (name.size() <= kRecordingExtension.size() || name.size() > 200 || name.front() == '.') {
    return false;
  }
  if (name.substr(name.size() - kRecordingExtension.size()) != kRecordingExtension) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

std::string local_time_text(std::int64_t seconds, const char* format) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!platform::local_time(time, parts)) return "?";
  char text[64];
  return std::strftime(text, sizeof text, format, &parts) > 0 ? text : "?";
}

bool ranks_above(const KeptGame& a, const KeptGame& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.speed != b.speed) return a.speed > b.speed;
  if (a.duration_us != b.duration_us) return a.duration_us < b.duration_us;
  if (a.ended != b.ended) return a.ended < b.ended;
  return a.file < b.file;
}

std::string speed_text(float speed) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, speed);
  return std::string(text, result.ptr);
}

std::optional<float> parse_speed(std::string_view text) {
  float speed = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, speed);
  if (begin == end || result.ec != std::errc{} || result.ptr != end || !std::isfinite(speed)) {
    return std::nullopt;
  }
  return speed;
}

std::vector<KeptGame> choose_kept(std::vector<KeptGame> games) {
  std::sort(games.begin(), games.end(), ranks_above);
  std::vector<bool> keep(games.size(), false);
  std::map<float, std::size_t> at_speed;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const bool among_its_speed = ++at_speed[games[i].speed] <= kBestAtEachSpeed;
    if (i < kBestOfAll || games[i].last || among_its_speed) keep[i] = true;
  }
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < games.size(); ++i) {
    if (!keep[i]) continue;
    ++count;
    bytes += games[i].size;
  }
  // Beyond the bound, from the bottom of the ranking.
  for (std::size_t i = games.size();
       i-- > 0 && (count > kMostKeptGames || bytes > kMostKeptBytes);) {
    if (!keep[i] || games[i].last) continue;
    keep[i] = false;
    --count;
    bytes -= games[i].size;
  }
  std::vector<KeptGame> kept;
  for (std::size_t i = 0; i < games.size(); ++i) {
    if (keep[i]) kept.push_back(games[i]);
  }
  return kept;
}

std::string format_index(const std::vector<KeptGame>& games) {
  std::string text = std::string(kIndexMagic) + "\n";
  for (const KeptGame& game : games) {
    text += "game " + game.file + ' ' + std::to_string(game.score) + ' ' + speed_text(game.speed) +
            ' ' + std::to_string(game.ended) + ' ' + std::to_string(game.duration_us) + ' ' +
            std::to_string(game.size) + ' ' + hex8(game.crc) + (game.last ? " last" : " -") + "\n";
  }
  return text + "check " + hex8(platform::record::crc32(text)) + "\n";
}

std::optional<std::vector<KeptGame>> parse_index(std::string_view text, std::string& problem) {
  std::vector<KeptGame> games;
  std::set<std::string, std::less<>> names;
  std::size_t start = 0;
  int number = 0;
  bool checked = false;
  while (start < text.size()) {
    ++number;
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      problem = "line " + std::to_string(number) + " has no end";
      return std::nullopt;
    }
    const std::string_view line = text.substr(start, end - start);
    const auto fields = fields_of(line);
    const auto wrong = [&](const std::string& what) {
      problem = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    if (checked) return wrong("more after the check line");
    if (number == 1) {
      if (line != kIndexMagic) return wrong("not an index of best games");
    } else if (fields[0] == "check" && fields.size() == 2) {
      std::uint32_t crc = 0;
      if (!parse_hex8(fields[1], crc) || crc != platform::record::crc32(text.substr(0, start))) {
        return wrong("the checksum does not match");
      }
      checked = true;
    } else if (fields[0] == "game" && fields.size() == 9) {
      KeptGame game;
      game.file = std::string(fields[1]);
      if (!is_recording_name(game.file)) return wrong("not a recording of the folder");
      if (!names.insert(game.file).second) return wrong("a recording named twice");
      const auto speed = parse_speed(fields[3]);
      if (fields[3].front() == '+' || !speed || !parse_number(fields[2], game.score) ||
          !parse_number(fields[4], game.ended) || !parse_number(fields[5], game.duration_us) ||
          game.duration_us < 0 || !parse_number(fields[6], game.size) ||
          !parse_hex8(fields[7], game.crc) || (fields[8] != "last" && fields[8] != "-")) {
        return wrong("a field out of order");
      }
      game.speed = *speed;
      game.last = fields[8] == "last";
      games.push_back(game);
    } else {
      return wrong("a line of no known kind");
    }
    start = end + 1;
  }
  if (!checked) {
    problem = "it ends before its check line";
    return std::nullopt;
  }
  return games;
}

}  // namespace app
