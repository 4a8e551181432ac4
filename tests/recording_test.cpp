// Recording and replay on the headless platform: a recorded run replays to the same reads,
// beeps, end and last screen; damaged recordings are refused before anything is played; a
// replay that goes differently says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/record_mode.hpp"
#include "app/run.hpp"
#include "platform/headless/script_platform.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/timer_ticks.hpp"

namespace {

using platform::record::parse_recording;
using platform::record::RecordingPlatform;
using platform::record::ReplayPlatform;

// A game: the speed prompt (with a refused key: a beep), a turn, the wall, a key at game over.
constexpr const char* kGameScript =
    "wait 0.1\nkey 1\nwait 0.1\ntype 95\nkey up\nkey enter\nwait 0.5\nkey right\nwait 0.3\n"
    "key up\nwait 5\nkey space\nwait 0.1\n";

struct Recorded {
  std::string text;
  platform::Pixels last_screen{};
  std::uint64_t reads = 0;
  std::vector<std::string> script_events;
  int status = -1;
};

// Runs the script headless through the recorder, as the window's --record does; with
// `sync_interval` zero, with a sync line before every read.
Recorded record(const std::string& script,
                std::chrono::steady_clock::duration sync_interval = std::chrono::hours(1)) {
  std::istringstream in(script);
  std::ostringstream events, recording;
  platform::headless::ScriptPlatform machine(in, events);
  RecordingPlatform recorder(machine, recording, sync_interval);
  Recorded result;
  try {
    const app::Outcome outcome = app::run_program(recorder);
    result.status = outcome.status;
    recorder.finish(outcome.status, outcome.fatal_message);
  } catch (const platform::headless::ScriptEnded&) {
    result.status = 0;
    recorder.finish(0, "");  // the platform stopped the run
  }
  result.text = recording.str();
  result.last_screen = recorder.last_screen();
  result.reads = recorder.reads();
  std::istringstream lines(events.str());
  for (std::string line; std::getline(lines, line);) result.script_events.push_back(line);
  return result;
}

struct Replayed {
  int status = -1;
  std::string out;
  std::string err;
};

Replayed replay(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out, err;
  Replayed result;
  result.status = app::run_replay(in, "game.rec", out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

// The recording with its check line made to match again, after an edit of the lines before it.
std::string with_fresh_check(const std::string& text) {
  const auto check = text.rfind("check ");
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", platform::record::crc32(text.substr(0, check)));
  return text.substr(0, check) + "check " + crc + "\n";
}

// The recording without its sync lines, as a run too short for any would have written it:
// damage to it can only be found by the check line.
std::string without_syncs(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sync ", 0) != 0) kept += line + "\n";
  }
  return with_fresh_check(kept);
}

// `text` and then a sync line after `reads` reads whose check matches it, as a forger would
// write one.
std::string with_sync(const std::string& text, std::uint64_t reads) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", platform::record::crc32(text));
  return text + "sync " + std::to_string(reads) + " " + crc + "\n";
}

// The text with the line `from` replaced by `to`, or removed when `to` is empty.
std::string replace_line(const std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find("\n" + from + "\n");
  EXPECT_NE(at, std::string::npos) << from;
  return text.substr(0, at + 1) + (to.empty() ? "" : to + "\n") + text.substr(at + 2 + from.size());
}

TEST(Recording, ARecordedGameReplaysToTheSameScreenBeepsAndEnd) {
  const Recorded game = record(kGameScript);
  ASSERT_EQ(game.status, 0);
  // The script saw two beeps: the refused key at the prompt and the first food.
  ASSERT_EQ(std::count_if(game.script_events.begin(), game.script_events.end(),
                          [](const std::string& e) { return e.rfind("beep ", 0) == 0; }),
            2);
  // The game-over screen is what the player last saw: yellow head discs and the texts on it.
  ASSERT_NE(std::count(game.last_screen.begin(), game.last_screen.end(), 14), 0);

  const auto parsed = parse_recording(game.text);
  ASSERT_TRUE(parsed.recording) << parsed.line << ": " << parsed.error;
  std::ostringstream events;
  ReplayPlatform machine(*parsed.recording, events);
  const app::Outcome outcome = app::run_program(machine);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(machine.compare_end(outcome.status, outcome.fatal_message), "");
  EXPECT_EQ(machine.reads(), game.reads);
  EXPECT_TRUE(machine.last_screen() == game.last_screen);

  // The whole replay through the program's entry: every recorded beep, then the end.
  const Replayed run = replay(game.text);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected;
  for (const auto& bell : lines_starting(game.text, "b "))
    expected += "beep " + bell.substr(2) + "\n";
  expected += "exit 0 " + std::to_string(game.reads) + "\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(lines_starting(game.text, "b ").size(), 2U);
}

TEST(Recording, TheClockIsWrittenOncePerTimerTick) {
  const Recorded game = record(kGameScript);
  // About 6.1 s of virtual time, one read a millisecond: at most 18.2 changes a second, where
  // the raw clock changes with every read.
  const auto clock_lines = lines_starting(game.text, "t ").size();
  EXPECT_GE(clock_lines, 50U);
  EXPECT_LE(clock_lines, 6U * 19 + 19);
  EXPECT_LT(game.text.size(), 8000U);
}

TEST(Recording, ARunStoppedFromOutsideStopsAtTheSameRead) {
  // The script ends during play, as a closed window or a signal would end it.
  const Recorded game = record("wait 0.1\nkey 1\nwait 0.1\ntype 50\nkey enter\nwait 1.5\n");
  ASSERT_NE(game.text.find("\nend stopped 0 " + std::to_string(game.reads) + "\n"),
            std::string::npos)
      << game.text;
  const Replayed run = replay(game.text);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "beep " + lines_starting(game.text, "b ").at(0).substr(2) + "\nstopped 0 " +
                         std::to_string(game.reads) + "\n");
}

TEST(Recording, DamagedRecordingsAreRefusedBeforeAnythingIsPlayed) {
  const std::string good = without_syncs(record(kGameScript).text);
  const auto check_at = good.rfind("check ");
  const auto end_at = good.rfind("\nend ") + 1;
  const auto body = good.find('\n') + 1;  // after the first line
  const auto first_t = good.find("\nt ") + 1;
  std::string flipped = good;
  const auto digit = good.find('\n', first_t) - 1;  // the last digit of the first time of day
  flipped[digit] = flipped[digit] == '1' ? '2' : '1';
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "game.rec:"
  };
  const Case cases[] = {
      {"empty", "", "1: empty file: not a recording"},
      {"not a recording", "wait 0.1\nkey 3\n", "1: not a recording of kiemura"},
      {"a file without lines", "\x89PNG\r", "1: not a recording of kiemura"},
      {"another version", "kiemura-recording 1\n" + good.substr(good.find('\n') + 1),
       "1: recording version '1' is not the version this program reads (2)"},
      {"cut inside a line", good.substr(0, end_at + 5),
       std::to_string(std::count(good.begin(), good.begin() + static_cast<long>(end_at), '\n') +
                      1) +
           ": the last line has no end of line: the recording looks truncated"},
      {"cut before the end", good.substr(0, end_at),
       std::to_string(std::count(good.begin(), good.begin() + static_cast<long>(end_at), '\n') +
                      1) +
           ": the recording ends before its check line: it looks truncated"},
      {"cut before the check", good.substr(0, check_at),
       std::to_string(std::count(good.begin(), good.begin() + static_cast<long>(check_at), '\n') +
                      1) +
           ": the recording ends before its check line: it looks truncated"},
      {"a changed digit", flipped,
       std::to_string(std::count(good.begin(), good.end(), '\n')) +
           ": the check does not match: the recording is damaged"},
      {"a line after the check", good + "t 1 0\n",
       std::to_string(std::count(good.begin(), good.end(), '\n') + 1) +
           ": more lines after the check line"},
      {"an unknown line",
       with_fresh_check(replace_line(good, "b " + lines_starting(good, "b ")[0].substr(2), "x 1")),
       "",
       /* line number checked below */},
      {"reads out of order",
       with_fresh_check(good.substr(0, body) + "t 3000 0\n" + good.substr(body)),
       "3: read numbers out of order"},
      {"a time past midnight",
       with_fresh_check(good.substr(0, body) + "t 1 86400000000\n" + good.substr(body)),
       "2: bad time of day"},
      {"a key pair in upper case",
       with_fresh_check(good.substr(0, body) + "k 1 1B 01\n" + good.substr(body)),
       "2: bad key pair"},
      {"a sign on a number",
       with_fresh_check(good.substr(0, body) + "t +1 0\n" + good.substr(body)),
       "2: bad read number"},
      // Forged, with checks that match: what no run writes.
      {"two sync lines at one read", with_sync(with_sync(good.substr(0, body) + "t 1 0\n", 1), 1),
       "4: two sync lines at the same read"},
      {"a beep more reads after the sync line than a recording has",
       with_sync(good.substr(0, body) + "t 1 0\n", 1) + "b " +
           std::to_string(1 + platform::record::kMaxReadsBetweenSyncs + 1) + "\n",
       "4: more reads since the last sync line than a recording has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Replayed run = replay(c.text);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");  // nothing was played
    if (c.message.empty()) {
      EXPECT_NE(run.err.find(": unknown line 'x 1'\n"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "game.rec:" + c.message + "\n");
    }
  }
}

TEST(Recording, AReplayThatGoesDifferentlySaysWhere) {
  const std::string good = without_syncs(record(kGameScript).text);
  const auto bells = lines_starting(good, "b ");
  const auto keys = lines_starting(good, "k ");
  ASSERT_GE(keys.size(), 4U);
  // "1" on the title screen becomes "3": the game ends at once, long before the recording.
  const std::string first_key = keys[0];
  const std::string first_clock = lines_starting(good, "t ").at(0);
  const std::string clock_read = first_clock.substr(2, first_clock.find(' ', 2) - 2);
  ASSERT_EQ(first_key.substr(first_key.size() - 5), "31 02");
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"a beep removed", with_fresh_check(replace_line(good, bells[1], "")),
       "a beep here, the recording has no more beeps"},
      {"another key",
       with_fresh_check(
           replace_line(good, first_key, first_key.substr(0, first_key.size() - 5) + "33 04")),
       "the game ended after read"},
      {"another screen",
       with_fresh_check(good.substr(0, good.rfind("screen ")) + "screen 00000000\n" +
                        good.substr(good.rfind("check "))),
       "the last screen differs from the recorded one"},
      {"a key where the game reads the clock",
       with_fresh_check(replace_line(good, first_clock, "k " + clock_read + " 31 02")),
       "at read " + clock_read + ": the recording has a key read here, the game made a clock read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Replayed run = replay(c.text);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("game.rec: the replay went differently from the recording"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A recording cut off while it was written (the process killed, the machine stopped) replays up
// to its last sync line, whatever follows it, and says so; before the first one it is refused.
TEST(Recording, AWaitForAKeyIsPrecededByASyncOfWhatCameBefore) {
  // "2" at the title: the help screen then waits for keys far longer than the sync interval.
  const Recorded run = record("wait 0.1\nkey 2\nwait 30\n", std::chrono::hours(1));
  const auto key_at = run.text.find("\nk ");
  const auto sync_at = run.text.rfind("\nsync ");  // the last one
  ASSERT_NE(key_at, std::string::npos) << run.text;
  ASSERT_NE(sync_at, std::string::npos) << run.text;
  EXPECT_LT(key_at, sync_at);
  // Killed during that wait, the file ends before its end line; the key is replayed.
  const Replayed cut = replay(run.text.substr(0, run.text.rfind("\nend ") + 1));
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("cut "), std::string::npos) << cut.out;
  EXPECT_EQ(cut.out.find("cut "), 0U) << cut.out;  // no beep before: the help screen has none
  const std::string sync_line =
      run.text.substr(sync_at + 1, run.text.find('\n', sync_at + 1) - sync_at - 1);
  const std::string synced_reads = sync_line.substr(5, sync_line.find(' ', 5) - 5);
  const std::string key_line =
      run.text.substr(key_at + 1, run.text.find('\n', key_at + 1) - key_at - 1);
  EXPECT_GE(std::stoull(synced_reads), std::stoull(key_line.substr(2)));
}

TEST(Recording, ACutRecordingReplaysUpToItsLastSyncLine) {
  const Recorded game = record(kGameScript, std::chrono::steady_clock::duration::zero());
  const auto syncs = lines_starting(game.text, "sync ");
  ASSERT_GT(syncs.size(), 100U);  // one before each read, those with nothing new included
  const auto beeps = lines_starting(game.text, "b ");
  ASSERT_EQ(beeps.size(), 2U);
  const std::uint64_t second_beep = std::stoull(beeps[1].substr(2));
  // Some syncs spread over the run, and the last one before each beep: cut there, the beep
  // line that follows is among the unchecked lines and is left out.
  std::vector<std::string> cut_at;
  for (std::size_t i = 0; i < syncs.size(); i += syncs.size() / 7) cut_at.push_back(syncs[i]);
  for (const std::string& beep : beeps) {
    const auto beep_at = game.text.find("\n" + beep + "\n");
    const auto sync_at = game.text.rfind("\nsync ", beep_at);
    cut_at.push_back(
        game.text.substr(sync_at + 1, game.text.find('\n', sync_at + 1) - sync_at - 1));
  }
  for (const std::string& sync : cut_at) {
    const std::string reads = sync.substr(5, sync.find(' ', 5) - 5);
    const auto after = game.text.find("\n" + sync + "\n") + sync.size() + 2;
    // Nothing after the sync line, a part of the next line, and every whole line up to the
    // next sync line (or the end line).
    const std::size_t whole_lines =
        std::min(game.text.find("\nsync ", after - 1), game.text.find("\nend ", after - 1)) + 1 -
        after;
    for (const std::size_t tail : {std::size_t{0}, std::size_t{3}, whole_lines}) {
      SCOPED_TRACE(sync + " and " + std::to_string(tail) + " bytes after it");
      const Replayed run = replay(game.text.substr(0, after + tail));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "game.rec: the recording is cut after read " + reads +
                             " (the run that made it did not finish it); replayed up to there\n");
      const bool both_beeps = std::stoull(reads) >= second_beep;
      EXPECT_EQ(run.out.find("beep " + beeps[1].substr(2) + "\n") != std::string::npos, both_beeps);
      EXPECT_EQ(run.out.substr(run.out.rfind("cut ")), "cut " + reads + "\n");
    }
  }
  // Cut after its end line, before the check: the end is not checked, and is left out.
  const std::string last_sync = syncs.back();
  const Replayed ended = replay(game.text.substr(0, game.text.rfind("screen ")));
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out.substr(ended.out.rfind("cut ")),
            "cut " + last_sync.substr(5, last_sync.find(' ', 5) - 5) + "\n");
  // A sync line whose check does not match is damage, not a cut.
  std::string damaged = game.text.substr(0, game.text.find("\n" + syncs[3] + "\n") + 1) +
                        syncs[3].substr(0, syncs[3].size() - 8) + "00000000\n";
  const Replayed refused = replay(damaged);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(": the check does not match: the recording is damaged\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out, "");
}

// Recordings kept as regression tests: each must still replay to its recorded end.
TEST(Recording, KeptRecordingsStillReplayAsRecorded) {
  int replayed = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KIEMURA_TEST_DIR) + "/recordings")) {
    if (entry.path().extension() != ".rec") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Replayed run = replay(text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ++replayed;
  }
  EXPECT_GE(replayed, 1);
}

TEST(Recording, StartOfTickKeepsTheTickAndIsItsFirstMicrosecond) {
  // A tick lasts 86,400 s / 1,573,040 = 54,925.49 us; tick n begins at the first whole
  // microsecond at or after n times that.
  struct Case {
    std::int64_t us, start;
  };
  const Case cases[] = {
      {0, 0},
      {54'925, 0},
      {54'926, 54'926},  // tick 1
      {109'850, 54'926},
      {109'851, 109'851},                // tick 2
      {43'200'000'000, 43'200'000'000},  // noon: tick 786,520 begins on the second
      {43'200'054'925, 43'200'000'000},  // its last microsecond
      {86'399'945'074, 86'399'890'150},  // tick 1,573,038
      {platform::kMicrosecondsPerDay - 1, 86'399'945'075},  // the last tick, 1,573,039
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::start_of_tick(c.us), c.start) << c.us;
  }
}

}  // namespace
