// Keyboard services: classification of BIOS pairs, upper-casing, the type-ahead buffer, the
// wait for a key press and the normal end.
#include <gtest/gtest.h>

#include <sstream>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/input.hpp"
#include "platform/headless/script_platform.hpp"
#include "platform/type_ahead.hpp"
#include "support/headless_fixture.hpp"

namespace {

using console::KeyString;
using platform::KeyPair;

KeyString ext(char scan) { return KeyString{'\0', scan}; }

TEST(KeyString, ClassifiesPairsAsTheEnhancedReadDoes) {
  struct Case {
    KeyPair pair;
    KeyString expected;
  };
  const Case cases[] = {
      {{'1', 0x02}, "1"},       {{'a', 0x1E}, "a"},       {{0x1B, 0x01}, "\x1B"},
      {{0x0D, 0x1C}, "\r"},     {{0x08, 0x0E}, "\b"},     {{0xE0, 0x4B}, ext('K')},  // grey arrows
      {{0xE0, 0x48}, ext('H')}, {{0xE0, 0x4D}, ext('M')}, {{0xE0, 0x50}, ext('P')},
      {{0x00, 0x4B}, ext('K')},  // keypad arrows with Num Lock off
      {{0x00, 0x50}, ext('P')}, {{0xF0, 0x48}, ext('H')}, {{0x00, 0x00}, ext('\0')},  // Ctrl+Break
      {{0x00, 0x3B}, ext(';')},                                                       // F1
      {{0x03, 0x2E}, "\x03"},                                                         // Ctrl+C
      {{0x84, 0x00}, "\x84"},  // a character with no key of its own
      {{0xE0, 0x00}, "\xE0"},  // E0h typed as a character, not a grey key
      {{'4', 0x4B}, "4"},      // keypad 4 with Num Lock on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pair.scan) + "/" + std::to_string(c.pair.character));
    EXPECT_EQ(console::key_string(c.pair), c.expected);
  }
  EXPECT_NE(console::key_string({0xE0, 0x4B}), KeyString("K"));
}

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(console::upper_case("a"), "A");
  EXPECT_EQ(console::upper_case("z"), "Z");
  EXPECT_EQ(console::upper_case("1"), "1");
  EXPECT_EQ(console::upper_case(ext('k')), ext('K'));
  EXPECT_EQ(console::upper_case("\x84"), "\x84");
  EXPECT_EQ(console::upper_case(""), "");
  EXPECT_EQ(console::upper_case("{`@["), "{`@[");
}

TEST(TypeAhead, HoldsFifteenOldestFirst) {
  platform::TypeAhead buffer;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(buffer.push({static_cast<std::uint8_t>('a' + i), 0}));
  EXPECT_FALSE(buffer.push({'z', 0}));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer.pop()->character, 'a' + i);
  EXPECT_FALSE(buffer.pop());
  EXPECT_TRUE(buffer.push({'q', 0}));  // the ring wraps round
  EXPECT_EQ(buffer.pop()->character, 'q');
}

using KeyboardTest = testing_support::HeadlessTest;

TEST_F(KeyboardTest, KeysComeBackOneAPollOldestFirst) {
  run("key left up right 1\nwait 10\n");
  EXPECT_EQ(console::poll_key(), ext('K'));
  EXPECT_EQ(console::poll_key(), ext('H'));
  EXPECT_EQ(console::poll_key(), ext('M'));
  EXPECT_EQ(console::poll_key(), "1");
  EXPECT_EQ(console::poll_key(), "");
  EXPECT_EQ(console::poll_key(), "");
}

TEST_F(KeyboardTest, SixteenthKeyIsRefusedWithABeep) {
  run("key 1 2 3 4 5 6 7 8 9 0 a b c d e f\nwait 10\n");
  EXPECT_EQ(console::poll_key(), "1");  // this read delivers them all
  EXPECT_EQ(events_.str(), "beep 0.001\n");
  std::string rest;
  for (KeyString key; !(key = console::poll_key()).empty();) rest += key;
  EXPECT_EQ(rest, "234567890abcde");
}

TEST_F(KeyboardTest, WaitKeyEndsOnlyOnANewKeyDownAndTakesNothing) {
  run("key esc\nwait 0.5\nkey shift\nwait 0.5\nkey x\nwait 10\n");
  machine_.key_downs();  // esc arrives in this read, before the wait begins
  console::wait_key();
  EXPECT_EQ(machine_.now_ms(), 501);  // ended by Shift alone
  console::wait_key();
  EXPECT_EQ(machine_.now_ms(), 1001);
  EXPECT_EQ(console::poll_key(), "\x1B");  // neither key was taken
  EXPECT_EQ(console::poll_key(), "x");
}

TEST_F(KeyboardTest, AKeyDownInTheMillisecondOfTheWaitsSnapshotEndsIt) {
  // The snapshot read is the wait's first millisecond: the key typed in it comes after the
  // wait began, and the next read sees it.
  run("key shift\nwait 1\n");
  console::wait_key();
  EXPECT_EQ(machine_.now_ms(), 2);
}

TEST_F(KeyboardTest, ReleasesAndNoKeysDoNotEndTheWait) {
  run("wait 2\n");
  EXPECT_THROW(console::wait_key(), platform::headless::ScriptEnded);
  EXPECT_EQ(events_.str(), "running 2.001\n");
}

TEST_F(KeyboardTest, EndProgramRestoresTextModeAndLeavesKeysWaiting) {
  run("wait 0.1\nkey q\nwait 1\n");
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  console::print_text("on screen", console::EndOfLine::yes);
  console::wait_key();
  try {
    console::end_program();
    ADD_FAILURE() << "end_program returned";
  } catch (const platform::ProgramExit& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(console::display().mode, console::Mode::text);
  for (const auto pixel : console::display().pixels) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(machine_.take_key(), (KeyPair{'q', 0x10}));
}

}  // namespace
