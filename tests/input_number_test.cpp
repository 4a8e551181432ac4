// input_number on the headless platform: the values stored, the refusals and their rows, the
// echo and its cursor mark, the full line and the break.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/input.hpp"
#include "platform/headless/screen_text.hpp"
#include "platform/headless/script_platform.hpp"

namespace {

using console::display;

constexpr const char* kPrompt = "Anna madon nopeus (1-100) :";

struct Placement {
  int row = 5;
  int col = 5;
  int colour = 15;
};

// One call of input_number on a fresh 80x60 screen, fed by a script.
struct InputRun {
  bool returned = false;  // input_number came back with a value
  float value = -1234.5f;
  bool exited = false;  // the run ended as end_program ends it
  int exit_status = -1;
  std::string events;
  std::vector<std::string> rows;  // the screen when input_number returned or the script ran out
  std::int64_t end_ms = 0;

  // Row r (from 1) with trailing blanks removed.
  std::string row(int r) const {
    std::string text = rows[static_cast<std::size_t>(r - 1)];
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  int beeps() const {
    int count = 0;
    std::istringstream in(events);
    for (std::string line; std::getline(in, line);) count += line.rfind("beep ", 0) == 0;
    return count;
  }
};

// A script ends the run as soon as its last line has been carried out, so every script here
// lets a second pass before it ends.
InputRun run_input(const std::string& script, Placement at = {},
                   std::string_view prompt = kPrompt) {
  std::istringstream in(script + "wait 1\n");
  std::ostringstream events;
  platform::headless::ScriptPlatform machine(in, events);
  console::start(machine);
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  console::locate(static_cast<std::int16_t>(at.row), static_cast<std::int16_t>(at.col));
  console::set_color(static_cast<std::int16_t>(at.colour));
  InputRun run;
  try {
    console::input_number(prompt, run.value);
    run.returned = true;
  } catch (const platform::headless::ScriptEnded&) {
  } catch (const platform::ProgramExit& end) {
    run.exited = true;
    run.exit_status = end.status;
  }
  for (const auto& row : platform::headless::screen_text(display().pixels)) run.rows.push_back(row);
  run.events = events.str();
  run.end_ms = machine.now_ms();
  return run;
}

// Script lines that type a long text in bursts the 15-key type-ahead buffer can hold.
std::string typed_in_bursts(const std::string& text) {
  std::string script;
  for (std::size_t i = 0; i < text.size(); i += 15) {
    script += "type " + text.substr(i, 15) + "\nwait 0.1\n";
  }
  return script;
}

// The rows of the first `text` block of a run's events, trailing blanks removed.
std::vector<std::string> text_block(const std::string& events) {
  std::vector<std::string> rows;
  std::istringstream in(events);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      inside = line.rfind("text ", 0) == 0;
      continue;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
    if (rows.size() == 60) break;
  }
  return rows;
}

TEST(InputNumber, StoresTheTypedValue) {
  struct Case {
    std::string script;
    float value;
    std::string echo;  // row 5 from column 32, after the prompt
  };
  const Case cases[] = {
      {"type 50\nkey enter\n", 50.0f, "50"},
      {"type   7.5   \nkey enter\n", 7.5f, "  7.5"},
      {"key enter\n", 0.0f, ""},
      {"key space space\nkey enter\n", 0.0f, ""},
      {"type 1 0 0\nkey enter\n", 100.0f, "1 0 0"},
      {"type 1e2\nkey enter\n", 100.0f, "1e2"},
      {"type -20\nkey enter\n", -20.0f, "-20"},
      {"type 12.25D-1\nkey enter\n", 1.225f, "12.25D-1"},
  };
  for (const Case& c : cases) {
    const InputRun run = run_input(c.script);
    ASSERT_TRUE(run.returned) << c.script;
    EXPECT_EQ(run.value, c.value) << c.script;
    EXPECT_EQ(run.row(5), std::string(4, ' ') + kPrompt + c.echo) << c.script;
    EXPECT_EQ(display().cursor_row, 6) << c.script;
    EXPECT_EQ(display().cursor_col, 1) << c.script;
    EXPECT_EQ(run.beeps(), 0) << c.script;
  }
}

TEST(InputNumber, RefusedLinesAskAgain) {
  struct Case {
    std::string typed;
    std::vector<std::string> messages;  // rows 7 on
  };
  const Case cases[] = {
      {"abc", {"Redo from start"}},
      {"12x", {"Redo from start"}},
      {"1,2", {"Redo from start"}},
      {"1e39", {"Overflow", "Redo from start"}},
  };
  for (const Case& c : cases) {
    const InputRun run =
        run_input("type " + c.typed + "\nkey enter\ntype 3\nkey enter\n", {5, 5, 15});
    ASSERT_TRUE(run.returned) << c.typed;
    EXPECT_EQ(run.value, 3.0f) << c.typed;
    EXPECT_EQ(run.row(5), std::string(4, ' ') + kPrompt + c.typed);
    EXPECT_EQ(run.row(6), "") << c.typed;
    int row = 7;
    for (const std::string& message : c.messages) EXPECT_EQ(run.row(row++), message) << c.typed;
    EXPECT_EQ(run.row(row), std::string(kPrompt) + "3") << c.typed;  // column 1
    EXPECT_EQ(display().cursor_row, row + 1);
  }
}

TEST(InputNumber, EditingKeysOnTheScreen) {
  struct Case {
    std::string keys;  // script lines
    std::string echo;
    float value;
  };
  const Case cases[] = {
      {"type 12345\nkey backspace backspace\n", "123", 123.0f},
      {"type 12345\nkey home del del\n", "345", 345.0f},
      {"type 123\nkey left left ins 9\n", "1923", 1923.0f},
      {"type 123\nkey left left 9\n", "193", 193.0f},
      {"type 99999\nkey esc\ntype 42\n", "42", 42.0f},
      {"type 5\nkey home tab\n", "", 0.0f},  // blanks over the 5
      {"type 5\nkey tab\ntype 1\n", "5       1", 51.0f},
      {"type 12\nkey home up down pgup pgdn f1 end 3\n", "123", 123.0f},
      {"type 7\nkey right right 8\n", "7  8", 78.0f},
  };
  for (const Case& c : cases) {
    const InputRun run = run_input(c.keys + "key enter\n", {10, 1, 15}, "?");
    ASSERT_TRUE(run.returned) << c.keys;
    EXPECT_EQ(run.row(10), "?" + c.echo) << c.keys;
    EXPECT_EQ(run.value, c.value) << c.keys;
  }
  // The extended keys without an editing meaning beep, one each.
  EXPECT_EQ(run_input("type 12\nkey home up down pgup pgdn f1 end 3\nkey enter\n").beeps(), 5);
}

TEST(InputNumber, CursorMarkIsAnExclusiveOrBlock) {
  const auto cell_pixels = [](int row, int col) {
    std::vector<int> pixels;
    for (int y = 8 * (row - 1); y < 8 * row; ++y) {
      for (int x = 8 * (col - 1); x < 8 * col; ++x) {
        pixels.push_back(
            display().pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)]);
      }
    }
    return pixels;
  };
  const std::vector<int> whole(64, 14);
  std::vector<int> lower(64, 0);
  for (std::size_t i = 32; i < 64; ++i) lower[i] = 14;

  // While a key is awaited: the whole cell after "12" in overwrite mode ...
  run_input("type 12\n", {3, 1, 14}, "");
  EXPECT_EQ(cell_pixels(3, 3), whole);
  // ... its lower half in insert mode ...
  run_input("type 12\nkey ins\n", {3, 1, 14}, "");
  EXPECT_EQ(cell_pixels(3, 3), lower);
  EXPECT_EQ(cell_pixels(3, 4), std::vector<int>(64, 0));
  // ... and over a character it inverts the glyph in the text colour.
  run_input("type 12\nkey left\n", {3, 1, 14}, "");
  // Taking the mark off (a second exclusive-or, done here on a copy: the run's platform is
  // gone) shows the digit in the text colour again.
  platform::Pixels unmarked = display().pixels;
  for (int y = 16; y < 24; ++y) {
    for (int x = 8; x < 16; ++x)
      unmarked[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] ^= 14;
  }
  EXPECT_EQ(platform::headless::cell_character(unmarked, 3, 2), std::uint8_t{'2'});
  EXPECT_EQ(platform::headless::cell_colour(unmarked, 3, 2), 14);

  // Removed when the line ends: nothing is left behind the text.
  const InputRun run = run_input("type 12\nkey left ins\nkey enter\n", {3, 1, 14}, "");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.row(3), "12");
  EXPECT_EQ(platform::headless::cell_colour(display().pixels, 3, 2), 14);
  EXPECT_EQ(cell_pixels(3, 3), std::vector<int>(64, 0));
}

TEST(InputNumber, TheTwoHundredFiftySixthCharacterBeeps) {
  // "X:" in columns 1 and 2 of row 20; 255 zeros fill row 20 to its end, rows 21 and 22 and
  // the first 17 columns of row 23.
  const InputRun run =
      run_input(typed_in_bursts(std::string(256, '0')) + "key enter\n", {20, 1, 15}, "X:");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.beeps(), 1);
  EXPECT_EQ(run.value, 0.0f);
  EXPECT_EQ(run.row(20), "X:" + std::string(78, '0'));
  EXPECT_EQ(run.row(21), std::string(80, '0'));
  EXPECT_EQ(run.row(22), std::string(80, '0'));
  EXPECT_EQ(run.row(23), std::string(17, '0'));
  EXPECT_EQ(display().cursor_row, 24);
}

TEST(InputNumber, EchoWrapsAndScrollsTheTextWindow) {
  // The prompt ends in column 76 of row 59; the line wraps, and the text window scrolls.
  InputRun run = run_input("type 123456\nkey enter\n", {59, 75, 15}, "P:");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.value, 123456.0f);
  // Typing "5" scrolled once, Enter once more.
  EXPECT_EQ(run.row(57), std::string(74, ' ') + "P:1234");
  EXPECT_EQ(run.row(58), "56");
  EXPECT_EQ(run.row(59), "");
  EXPECT_EQ(display().cursor_row, 59);
  EXPECT_EQ(display().cursor_col, 1);

  // Editing after the scroll finds the characters where they went.
  run = run_input("type 123456\nkey home del\nkey enter\n", {59, 75, 15}, "P:");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.value, 23456.0f);
  // Enter on the row above the last one moves down without scrolling.
  EXPECT_EQ(run.row(58), std::string(74, ' ') + "P:2345");
  EXPECT_EQ(run.row(59), "6");

  // Enter with the edit position on the first row of a wrapped line: the cursor goes to the
  // row below that one, the whole line counts.
  run = run_input("type 1234567\nkey home\nkey enter\n", {5, 75, 15}, "P:");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.value, 1234567.0f);
  EXPECT_EQ(display().cursor_row, 6);
  EXPECT_EQ(run.row(6), "567");

  // A prompt that reaches the right edge goes on in column 1 of the next row.
  run = run_input("type 9\nkey enter\n", {5, 78, 15}, "ABCDE");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.row(5), std::string(77, ' ') + "ABC");
  EXPECT_EQ(run.row(6), "DE9");

  // Refused lines at the bottom of the window scroll everything above them, the last row not.
  run = run_input("type x\nkey enter\ntype 4\nkey enter\n", {58, 1, 15}, "P:");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.row(55), "P:x");
  EXPECT_EQ(run.row(56), "");
  EXPECT_EQ(run.row(57), "Redo from start");
  EXPECT_EQ(run.row(58), "P:4");
  EXPECT_EQ(run.row(59), "");
}

TEST(InputNumber, EchoIsInTheCurrentColour) {
  const InputRun run = run_input("type 8\nkey enter\n", {5, 5, 10}, "P:");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(platform::headless::cell_colour(display().pixels, 5, 5), 10);
  EXPECT_EQ(platform::headless::cell_colour(display().pixels, 5, 7), 10);
  EXPECT_EQ(display().current_color, 10);
}

TEST(InputNumber, KeysTypedAheadAreReadInOrder) {
  // All keys are in the buffer before input_number first looks.
  const InputRun run = run_input("type 1\nkey left ins 2 enter\n");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.value, 21.0f);
}

TEST(InputNumber, BreakEndsTheRunAfterAKey) {
  for (const std::string key : {"ctrl+c", "ctrl+break"}) {
    // Keys after the break key are thrown away; the run waits for a new one.
    const InputRun run =
        run_input("type 12\nkey left " + key + " 7 8\nwait 1\ntext\nwait 1\nkey a\nwait 5\n");
    EXPECT_FALSE(run.returned) << key;
    ASSERT_TRUE(run.exited) << key;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_GE(run.end_ms, 2000);  // not before the key
    EXPECT_LT(run.end_ms, 2100);
    const std::vector<std::string> screen = text_block(run.events);
    ASSERT_EQ(screen.size(), 60u) << run.events;
    EXPECT_EQ(screen[4], std::string(4, ' ') + kPrompt + "12*Break*") << key;
    EXPECT_EQ(screen[5], "Hit any key to return to system") << key;
    EXPECT_EQ(display().mode, console::Mode::text);
  }
}

TEST(InputNumber, BreakAtTheEndOfAFullRow) {
  // "*Break*" goes on at the end of the line and wraps like any text.
  const InputRun run =
      run_input("type 1234\nkey ctrl+c\nwait 1\ntext\nkey a\nwait 1\n", {5, 75, 15}, "P:");
  ASSERT_TRUE(run.exited);
  const std::vector<std::string> screen = text_block(run.events);
  ASSERT_EQ(screen.size(), 60u);
  EXPECT_EQ(screen[4], std::string(74, ' ') + "P:1234");
  EXPECT_EQ(screen[5], "*Break*");
  EXPECT_EQ(screen[6], "Hit any key to return to system");
}

TEST(InputNumber, InTextModeIsAnIllegalFunctionCall) {
  std::istringstream in("type 1\nkey enter\n");
  std::ostringstream events;
  platform::headless::ScriptPlatform machine(in, events);
  console::start(machine);
  float value = 0;
  EXPECT_THROW(console::input_number("?", value), console::FatalError);
}

}  // namespace
