// The line editor of input_number as a state machine: typing, the editing keys, refusals and
// the part of the echo each key makes stale.
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::EditMode;
using console::LineEditor;
using console::LineEnd;

std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }
const std::string kLeft = ext(0x4B), kRight = ext(0x4D), kHome = ext(0x47), kEnd = ext(0x4F),
                  kDel = ext(0x53), kIns = ext(0x52), kUp = ext(0x48), kDown = ext(0x50),
                  kPgUp = ext(0x49), kPgDn = ext(0x51), kF1 = ext(0x3B), kBackspace = "\b",
                  kEsc = "\x1B", kTab = "\t", kEnter = "\r";

// Types every character of `text` as its own key.
void type(LineEditor& editor, const std::string& text) {
  for (const char c : text) editor.press(std::string(1, c));
}

TEST(LineEditor, EditingKeys) {
  struct Case {
    std::string typed;
    std::vector<std::string> keys;
    std::string line;
    std::size_t position;
  };
  const Case cases[] = {
      {"abc", {}, "abc", 3},
      {"abc", {kBackspace}, "ab", 2},
      {"abc", {kLeft, kBackspace}, "ac", 1},
      {"abc", {kHome, kBackspace}, "abc", 0},  // nothing left of the start
      {"abc", {kEsc}, "", 0},
      {"abc", {kLeft, kLeft, kEsc}, "", 0},
      {"abc", {kLeft}, "abc", 2},
      {"abc", {kHome, kLeft}, "abc", 0},
      {"abc", {kRight}, "abc ", 4},  // a blank appended at the end
      {"abc", {kRight, kRight}, "abc  ", 5},
      {"abc", {kHome, kRight}, "abc", 1},
      {"abc", {kHome}, "abc", 0},
      {"abc", {kHome, kEnd}, "abc", 3},
      {"abc", {kHome, kDel}, "bc", 0},
      {"abc", {kDel}, "abc", 3},               // nothing at the end
      {"abc", {kHome, "x"}, "xbc", 1},         // overwrite
      {"abc", {kHome, kIns, "x"}, "xabc", 1},  // insert
      {"abc", {kHome, kIns, kIns, "x"}, "xbc", 1},
      {"abc", {kLeft, "xy"}, "abxy", 4},  // overwriting runs on past the end
      {"", {kTab}, "        ", 8},
      {"abc", {kTab}, "abc     ", 8},
      {"abcdefgh", {kTab}, "abcdefgh        ", 16},
      {"abcdefghij", {kHome, kTab}, "        ij", 8},  // overwrite mode: blanks replace
      {"ab", {kHome, kIns, kTab}, "        ab", 8},
      {"abc", {kUp, kDown, kPgUp, kPgDn, kF1}, "abc", 3},
      {"12", {kEnter}, "12", 2},
      {"\x7F\xE0\x01\n", {}, "\x7F\xE0\x01\n", 4},  // any other character is typed
  };
  for (const Case& c : cases) {
    LineEditor editor;
    type(editor, c.typed);
    for (const std::string& key : c.keys) {
      // "xy" in the table stands for two typed keys.
      if (key.size() > 1 && key[0] != '\0') {
        type(editor, key);
      } else {
        editor.press(key);
      }
    }
    EXPECT_EQ(editor.line(), c.line) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(editor.position(), c.position) << "typed \"" << c.typed << "\"";
  }
}

TEST(LineEditor, LineEndsAndBeeps) {
  LineEditor editor;
  EXPECT_EQ(editor.mode(), EditMode::overwrite);
  EXPECT_EQ(editor.press(kEnter).end, LineEnd::enter);
  EXPECT_EQ(editor.press("\x03").end, LineEnd::break_key);  // Ctrl+C
  EXPECT_EQ(editor.press(ext(0)).end, LineEnd::break_key);  // Ctrl+Break
  EXPECT_EQ(editor.press("").end, LineEnd::none);
  editor.press(std::string(1, '\0'));  // a lone NUL is no character
  EXPECT_EQ(editor.line(), "");
  EXPECT_EQ(editor.press(kIns).end, LineEnd::none);
  EXPECT_EQ(editor.mode(), EditMode::insert);
  for (const std::string& key : {kUp, kDown, kPgUp, kPgDn, kF1, ext(0x85)}) {
    const auto effect = editor.press(key);
    EXPECT_TRUE(effect.beep);
    EXPECT_EQ(effect.end, LineEnd::none);
  }
  for (const std::string& key :
       {kLeft, kRight, kHome, kEnd, kDel, kIns, kEsc, kBackspace, kTab, std::string("a")}) {
    EXPECT_FALSE(editor.press(key).beep);
  }
  EXPECT_EQ(editor.line(), "        a");
}

TEST(LineEditor, FullLineRefusesWithABeep) {
  for (const EditMode mode : {EditMode::overwrite, EditMode::insert}) {
    LineEditor editor;
    if (mode == EditMode::insert) editor.press(kIns);
    for (int i = 0; i < 255; ++i) EXPECT_FALSE(editor.press("7").beep);
    ASSERT_EQ(editor.line(), std::string(255, '7'));
    const auto refused = editor.press("8");  // the 256th character
    EXPECT_TRUE(refused.beep);
    EXPECT_EQ(refused.repaint_from, refused.repaint_to);
    EXPECT_TRUE(editor.press(kRight).beep);
    EXPECT_TRUE(editor.press(kTab).beep);
    EXPECT_EQ(editor.line(), std::string(255, '7'));
    EXPECT_EQ(editor.position(), 255u);
    // In the middle of a full line only overwriting is possible.
    editor.press(kHome);
    EXPECT_EQ(editor.press("x").beep, mode == EditMode::insert);
  }
  // A tab that runs into the end of the line types what fits, then beeps once.
  LineEditor editor;
  for (int i = 0; i < 250; ++i) editor.press("a");
  const auto tab = editor.press(kTab);
  EXPECT_TRUE(tab.beep);
  EXPECT_EQ(editor.line(), std::string(250, 'a') + "     ");
}

TEST(LineEditor, RepaintCoversWhatChanged) {
  struct Case {
    std::string typed;
    std::vector<std::string> keys;  // the last key is the one looked at
    std::size_t from, to;
  };
  const Case cases[] = {
      {"abc", {"x"}, 3, 4},
      {"abc", {kHome, "x"}, 0, 1},
      {"abc", {kHome, kIns, "x"}, 0, 4},           // the rest moves right
      {"abcd", {kLeft, kLeft, kBackspace}, 1, 4},  // the old last cell becomes a blank
      {"abcd", {kHome, kDel}, 0, 4},
      {"abcd", {kEsc}, 0, 4},
      {"ab", {kRight}, 2, 3},
      {"ab", {kTab}, 2, 8},
      {"abc", {kLeft}, 0, 0},
      {"abc", {kEnter}, 0, 0},
  };
  for (const Case& c : cases) {
    LineEditor editor;
    type(editor, c.typed);
    console::KeyEffect effect;
    for (const std::string& key : c.keys) effect = editor.press(key);
    EXPECT_EQ(effect.repaint_to - effect.repaint_from, c.to - c.from) << c.typed;
    if (c.to > c.from) {
      EXPECT_EQ(effect.repaint_from, c.from) << c.typed;
      EXPECT_EQ(effect.repaint_to, c.to) << c.typed;
    }
  }
}

}  // namespace
