// The scripted mode: its commands, its virtual clock, its key names and its errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "console/console.hpp"
#include "console/input.hpp"
#include "platform/headless/script_platform.hpp"
#include "support/headless_fixture.hpp"
#include "support/process.hpp"
#include "support/scripted.hpp"

namespace {

using platform::KeyPair;
using platform::headless::parse_key_name;
using testing_support::event_lines;
using testing_support::run_script;

// A pair is the character and the scan code. Upper and lower case share a scan code, ctrl gives
// the letter's place in the alphabet (Z is 26, 0x1A), and alt gives character 0 with the letter's
// scan code. Shift and numlock are known names without a pair, which is not the same as the pair
// of zeros that ctrl+break gives.
TEST(ScriptKeys, NamesGiveTheBiosPairs) {
  struct Case {
    const char* name;
    std::optional<KeyPair> pair;
  };
  const Case cases[] = {
      {"1", KeyPair{'1', 0x02}},       {"a", KeyPair{'a', 0x1E}},
      {"A", KeyPair{'A', 0x1E}},       {",", KeyPair{',', 0x33}},
      {"~", KeyPair{'~', 0x29}},       {"esc", KeyPair{0x1B, 0x01}},
      {"enter", KeyPair{0x0D, 0x1C}},  {"backspace", KeyPair{0x08, 0x0E}},
      {"tab", KeyPair{0x09, 0x0F}},    {"space", KeyPair{0x20, 0x39}},
      {"left", KeyPair{0xE0, 0x4B}},   {"right", KeyPair{0xE0, 0x4D}},
      {"up", KeyPair{0xE0, 0x48}},     {"down", KeyPair{0xE0, 0x50}},
      {"home", KeyPair{0xE0, 0x47}},   {"end", KeyPair{0xE0, 0x4F}},
      {"pgup", KeyPair{0xE0, 0x49}},   {"pgdn", KeyPair{0xE0, 0x51}},
      {"ins", KeyPair{0xE0, 0x52}},    {"del", KeyPair{0xE0, 0x53}},
      {"f1", KeyPair{0, 0x3B}},        {"f10", KeyPair{0, 0x44}},
      {"f11", KeyPair{0, 0x85}},       {"f12", KeyPair{0, 0x86}},
      {"ctrl+break", KeyPair{0, 0}},   {"ctrl+c", KeyPair{0x03, 0x2E}},
      {"ctrl+Z", KeyPair{0x1A, 0x2C}}, {"alt+x", KeyPair{0, 0x2D}},
      {"shift", std::nullopt},         {"numlock", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = parse_key_name(c.name);
    // Must stop the test here, since the next line looks into the optional.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->pair, c.pair);
  }
  // Names are matched exactly: "Esc" and "f01" are refused, although the letter after ctrl may be
  // in upper case.
  for (const char* bad : {"", "f0", "f13", "f01", "ctrl+1", "alt+", "Esc", "ab", "ctrl+ab"}) {
    EXPECT_FALSE(parse_key_name(bad).has_value()) << bad;
  }
}

// Characters outside ASCII come as their code page 437 byte with scan code 0: Ä is 0x8E, ö is
// 0x94. A character the code page lacks, or a UTF-8 sequence cut short, gives no keys at all.
TEST(ScriptKeys, TypeTurnsUtf8IntoCodePage437Keys) {
  const auto keys = platform::headless::keys_for_text("aÄ ö1\t°");
  ASSERT_TRUE(keys.has_value());
  const std::vector<KeyPair> expected = {{'a', 0x1E}, {0x8E, 0},    {' ', 0x39}, {0x94, 0},
                                         {'1', 0x02}, {0x09, 0x0F}, {0xF8, 0}};
  // The loop below indexes both lists by the expected length, so a difference has to end the test
  // first.
  ASSERT_EQ(keys->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*keys)[i].pair, expected[i]) << i;
  EXPECT_FALSE(platform::headless::keys_for_text("€").has_value());
  EXPECT_FALSE(platform::headless::keys_for_text("\xC3").has_value());
}

// The platform on its own, read the way the console reads it.
using VirtualClockTest = testing_support::HeadlessTest;

// Asking for the time of day, taking a key and counting key downs are reads, and each moves the
// clock before it answers, so the first one already sees 1 ms past noon. Looking at now_ms,
// discarding keys and beeping cost no time.
TEST_F(VirtualClockTest, EveryReadAdvancesOneMillisecondFromNoon) {
  run("wait 100\n");
  EXPECT_EQ(machine_.time_of_day_us(), 12LL * 3600 * 1'000'000 + 1000);
  machine_.take_key();
  machine_.key_downs();
  EXPECT_EQ(machine_.now_ms(), 3);
  machine_.discard_keys();
  machine_.bell();
  EXPECT_EQ(machine_.now_ms(), 3);
  EXPECT_EQ(events_.str(), "beep 0.003\n");
}

TEST_F(VirtualClockTest, ClockSetsTheTimeOfDayAndWrapsAtMidnight) {
  run("clock 23:59:59.00\nwait 2\n");
  EXPECT_EQ(machine_.time_of_day_us(), 86'399'000'000 + 1000);
  while (machine_.now_ms() < 1000) machine_.take_key();
  // This read is the 1001st millisecond after 23:59:59.00, so it lands 1 ms past midnight and the
  // day starts again from zero.
  EXPECT_EQ(machine_.time_of_day_us(), 1000);
}

TEST_F(VirtualClockTest, KeysArriveAtTheirMoment) {
  run("wait 0.5\ntype hi\nwait 1\n");
  // The wait counts from the read that carried it out, the first one.
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(machine_.take_key()) << i;
  // The first read, at 1 ms, starts the wait of 500 ms; the key is there at read 501.
  EXPECT_EQ(machine_.take_key(), (KeyPair{'h', 0x23}));
  EXPECT_EQ(machine_.now_ms(), 501);
  // Both typed keys count as pressed, though only "h" has been taken.
  EXPECT_EQ(machine_.key_downs(), 2u);
}

TEST(VirtualClock, WaitRoundsUpToWholeMilliseconds) {
  struct Case {
    const char* seconds;
    std::int64_t key_ms;  // the read that finds the key typed after the wait
  };
  // The wait is carried out by the first read, at 1 ms.
  const Case cases[] = {
      {"0", 1},      {"0.001", 2},          {"0.0001", 2}, {"0.0010", 2}, {"0.0011", 3},
      {"0.0019", 3}, {"0.002000000001", 4}, {".25", 251},  {"2", 2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The last wait leaves the script something to do when the key arrives, so that its end does
    // not stop the run at that same read.
    std::istringstream script(std::string("wait ") + c.seconds + "\ntype h\nwait 1\n");
    std::ostringstream events;
    platform::headless::ScriptPlatform machine(script, events);
    // The limit of 3000 ms, beyond the longest case, ends the loop if the key never comes.
    while (!machine.take_key() && machine.now_ms() < 3000) {
    }
    EXPECT_EQ(machine.now_ms(), c.key_ms);
  }
}

// The idle skips to the moment asked for, across midnight too: a wake-up just after midnight
// asked just before it lies ahead, and one that has come skips nothing; with no moment it skips
// to the next script line.
TEST_F(VirtualClockTest, TheIdleSkipsToTheMomentAskedForAcrossMidnight) {
  // The second wait keeps the script from ending at the moment the last idle skips to.
  run("clock 23:59:59.90\nwait 10\nwait 10\n");
  EXPECT_EQ(machine_.time_of_day_us(), 86'399'900'000 + 1000);
  // The idle stops one read short, at 149 ms, so that the next read falls exactly on the moment
  // asked for.
  machine_.idle(50'000);  // 0.05 s after midnight: 149 ms on
  EXPECT_EQ(machine_.time_of_day_us(), 50'000);
  EXPECT_EQ(machine_.now_ms(), 150);
  // This moment is 10 ms past. Taken as the next day's, it would skip almost 24 hours; instead the
  // read after it comes one millisecond later.
  machine_.idle(40'000);  // come already
  machine_.take_key();
  EXPECT_EQ(machine_.now_ms(), 151);
  // The first wait began at 1 ms and lasts 10,000 ms, so the next script line is due at 10,001.
  machine_.idle(std::nullopt);
  machine_.take_key();
  EXPECT_EQ(machine_.now_ms(), 10'001);
}

TEST_F(VirtualClockTest, TheLastClockIsOneHundredthBeforeMidnight) {
  run("clock 23:59:59.99\nwait 1\n");
  EXPECT_EQ(machine_.time_of_day_us(), 86'399'990'000 + 1000);
}

// Messages are compared whole. Comments and blank lines count in the line number, bytes that
// cannot be printed are shown as \x escapes, and a clock line is refused after any other command,
// even a wait of 0.
TEST(Script, ErrorsNameTheLineAndEndWithStatusTwo) {
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"wait 1\nfrobnicate\n", "script:2: unknown command 'frobnicate'\n"},
      {"# comment\n\n  wait x\n", "script:3: bad number of seconds 'x'\n"},
      {"wait -1\n", "script:1: bad number of seconds '-1'\n"},
      {"wait\n", "script:1: wait takes one number of seconds\n"},
      {"key 1 nosuchkey\n", "script:1: unknown key name 'nosuchkey'\n"},
      {std::string("key \x01\x7F\n"), "script:1: unknown key name '\\x01\\x7F'\n"},
      {"wait 0\nclock 10:00:00.00\n", "script:2: clock must come before any other command\n"},
      {"clock 25:00:00.00\n", "script:1: bad time of day '25:00:00.00' (want HH:MM:SS.CC)\n"},
      {"clock 24:00:00.00\n", "script:1: bad time of day '24:00:00.00' (want HH:MM:SS.CC)\n"},
      {"clock 23:60:00.00\n", "script:1: bad time of day '23:60:00.00' (want HH:MM:SS.CC)\n"},
      {"clock 23:59:60.00\n", "script:1: bad time of day '23:59:60.00' (want HH:MM:SS.CC)\n"},
      {"type \xE2\x82\xAC\n", "script:1: type: a character of the text is not in code page 437\n"},
      {"wait 0\n\xFF\xFE\n", "script:2: the line is not UTF-8\n"},
      {"text\nwait 1", "script:2: the last line has no end of line: the script looks truncated\n"},
      {"shot /nonexistent-dir/x.png\n",
       "script:1: cannot write /nonexistent-dir/x.png: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto run = run_script(c.script);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
  }
}

// The names on a key line are all checked before any key is delivered. Had "3" gone through, the
// program would have ended and reported its exit.
TEST(Script, KeyWithABadNameDeliversNoneOfItsKeys) {
  const auto run = run_script("key 3 bogus\nwait 1\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");  // "3" never reached the menu
}

// Running out of script is a normal end with status 0. The time is that of the read that found
// nothing left: 1 ms for the first read plus 250 ms of waiting, or the first read itself when the
// script is empty.
TEST(Script, EndOfScriptLeavesTheProgramRunning) {
  const auto run = run_script("wait 0.25\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "running 0.251\n");
  EXPECT_EQ(run_script("").out, "running 0.001\n");
}

TEST(Script, ShotThatCannotBeWrittenLeavesNothingBehind) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kiemura_script_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The directory itself can be written to, so the shot fails only because its name is taken by a
  // directory.
  std::filesystem::create_directories(dir / "taken.png");  // a directory where the file would go
  const auto run = run_script("shot " + (dir / "taken.png").string() + "\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("script:1: cannot write"), std::string::npos) << run.err;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    left.push_back(entry.path().filename().string());
  }
  // Just the blocking directory may remain; a partly written picture under another name would show
  // up here.
  EXPECT_EQ(left, (std::vector<std::string>{"taken.png"}));
  std::filesystem::remove_all(dir);
}

TEST(Script, BinaryReadsStandardInputAndFlushesEachCommand) {
  // "2" is taken at 1 ms and the wait counts from that same read, so "3" ends the program at 101
  // ms, before the last wait is over.
  const auto run = testing_support::run_child({KIEMURA_BINARY, "--script", "-"},
                                              "key 2\nwait 0.1\nkey 3\nwait 1\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "exit 0 0.101\n");
}

// A bad command line and a script that cannot be opened end with status 2, the same as an error
// inside a script.
TEST(Script, BinaryRejectsUnknownOptionsAndMissingScripts) {
  EXPECT_EQ(testing_support::run_child({KIEMURA_BINARY, "--bogus"}).exit_status, 2);
  EXPECT_EQ(
      testing_support::run_child({KIEMURA_BINARY, "--script", "/nonexistent.script"}).exit_status,
      2);
}

}  // namespace
