// The BIOS pairs of key-downs, as a table of keys, modifiers and layout text; no display.
#include "platform/key_translation.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using platform::KeyDown;
using platform::KeyPair;
namespace hid = platform::hid;
namespace mod = platform::mod;

// The usage of a letter key or a key of the digit row, named by its US character.
constexpr std::uint16_t letter(char c) { return static_cast<std::uint16_t>(hid::kA + (c - 'a')); }
// The HID usages of the digit row run from 1 to 9 and then 0, so only 1 to 9 can be counted from
// k1: '3' gives k1 + 2. Counting '0' the same way would give k1 - 1, which is no digit key, hence
// its own branch.
constexpr std::uint16_t digit(char c) {
  return c == '0' ? hid::k0 : static_cast<std::uint16_t>(hid::k1 + (c - '1'));
}

// One key-down and the word it must give. The usage names the physical key and layout_key the
// character the user's layout puts on it; the two differ where the layout is not the US one, as in
// the German row with the usage of Y and the label z.
struct Case {
  const char* what;
  std::uint16_t usage;
  // A Unicode code point, or 0 where the key has no character label, as for Enter, the arrows, the
  // keypad and a dead key.
  char32_t layout_key;
  std::uint16_t modifiers;
  // What the key-down typed, in UTF-8 and written as byte escapes outside ASCII; empty if it typed
  // nothing.
  const char* text;
  // The scan code is the high byte and the character the low one: 0x1E61 is scan code 1Eh with
  // 61h, "a". No pair has to be negative, because 0x0000 is a real word, that of Ctrl+Break.
  int word;  // SSCC, or -1 for no pair
};

// Both overloads give the same four hex digits or "none", so a failed comparison prints words that
// can be looked up in the table. Scan code 1Eh with character 61h becomes "1E61".
std::string word_text(const std::optional<KeyPair>& pair) {
  if (!pair) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X", pair->scan, pair->character);
  return text;
}

// The padding to four digits keeps small words equal to the text made from a pair: 0x003C becomes
// "003C", and 0 becomes "0000", not "none".
std::string word_text(int word) {
  if (word < 0) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%04X", word);
  return text;
}

constexpr platform::Modifiers kNone = mod::kNone;

// Neighbouring rows often differ in one field, to pin down what decides the word. The scan code
// follows the physical key and the character the layout: German Ctrl+Z has 15h from the US Y key
// and 1Ah from the label z, the 26th letter. Right Alt yields a character when the text differs
// from the label (@ on 2), but acts as plain Alt when the key types its own x or X. On the keypad,
// typed text wins over the lock state, so Shift+4 with the text "4" gives 4B34. F1 goes from 3Bh
// to 54h, 5Eh and 68h with Shift, Ctrl and Alt.
const Case kCases[] = {
    // Character keys: the physical key's scan code and the layout's character.
    {"a", letter('a'), 'a', kNone, "a", 0x1E61},
    {"Shift+a", letter('a'), 'a', mod::kLeftShift, "A", 0x1E41},
    {"Caps Lock a", letter('a'), 'a', mod::kCapsLock, "A", 0x1E41},
    {"1", digit('1'), '1', kNone, "1", 0x0231},
    {"3", digit('3'), '3', kNone, "3", 0x0433},
    {"Shift+1", digit('1'), '1', mod::kRightShift, "!", 0x0221},
    {"space", hid::kSpace, ' ', kNone, " ", 0x3920},
    {"slash", hid::kSlash, '/', kNone, "/", 0x352F},
    // A Finnish layout: the keys right of L and P.
    {"fi ö", hid::kSemicolon, U'ö', kNone, "\xC3\xB6", 0x2794},
    {"fi ä", hid::kApostrophe, U'ä', kNone, "\xC3\xA4", 0x2884},
    {"fi Shift+ä", hid::kApostrophe, U'ä', mod::kLeftShift, "\xC3\x84", 0x288E},
    {"fi å", hid::kLeftBracket, U'å', kNone, "\xC3\xA5", 0x1A86},
    {"fi AltGr+2 types @", digit('2'), '2', mod::kRightAlt, "@", 0x0340},
    {"AltGr as Ctrl+Alt", digit('2'), '2', mod::kLeftCtrl | mod::kLeftAlt, "@", 0x0340},
    {"AltGr from a page, which knows no key label under it", digit('2'), 0, mod::kRightAlt, "@",
     0x0340},
    {"fi AltGr+e types the euro, not in code page 437", letter('e'), 'e', mod::kRightAlt,
     "\xE2\x82\xAC", -1},
    {"fi < on the ISO key: no US key there", hid::kNonUsBackslash, '<', kNone, "<", 0x003C},
    {"dead key then e: é on the e key", letter('e'), 'e', kNone, "\xC3\xA9", 0x1282},
    {"dead key alone", hid::kRightBracket, 0, kNone, "", -1},
    {"Greek alpha", letter('a'), U'α', kNone, "\xCE\xB1", 0x1EE0},
    {"a symbol that is a control code in code page 437", letter('a'), 'a', kNone, "\xE2\x98\xBA",
     -1},
    // Esc, Enter, Backspace, Tab.
    {"Esc", hid::kEscape, 0, kNone, "", 0x011B},
    {"Alt+Esc", hid::kEscape, 0, mod::kLeftAlt, "", 0x0100},
    {"Enter", hid::kEnter, 0, kNone, "", 0x1C0D},
    {"Ctrl+Enter", hid::kEnter, 0, mod::kLeftCtrl, "", 0x1C0A},
    {"Backspace", hid::kBackspace, 0, kNone, "", 0x0E08},
    {"Ctrl+Backspace", hid::kBackspace, 0, mod::kRightCtrl, "", 0x0E7F},
    {"Tab", hid::kTab, 0, kNone, "", 0x0F09},
    {"Shift+Tab", hid::kTab, 0, mod::kLeftShift, "", 0x0F00},
    // The grey keys: E0h.
    {"Up", hid::kUp, 0, kNone, "", 0x48E0},
    {"Left", hid::kLeft, 0, kNone, "", 0x4BE0},
    {"Right", hid::kRight, 0, kNone, "", 0x4DE0},
    {"Down", hid::kDown, 0, kNone, "", 0x50E0},
    {"Shift+Down", hid::kDown, 0, mod::kLeftShift, "", 0x50E0},
    {"Home", hid::kHome, 0, kNone, "", 0x47E0},
    {"End", hid::kEnd, 0, kNone, "", 0x4FE0},
    {"PgUp", hid::kPageUp, 0, kNone, "", 0x49E0},
    {"PgDn", hid::kPageDown, 0, kNone, "", 0x51E0},
    {"Ins", hid::kInsert, 0, kNone, "", 0x52E0},
    {"Del", hid::kDelete, 0, kNone, "", 0x53E0},
    {"Ctrl+Left", hid::kLeft, 0, mod::kLeftCtrl, "", 0x73E0},
    {"Alt+Up", hid::kUp, 0, mod::kLeftAlt, "", 0x9800},
    // The keypad, Num Lock off and on.
    {"keypad 8", hid::kKeypad8, 0, kNone, "", 0x4800},
    {"keypad 4", hid::kKeypad4, 0, kNone, "", 0x4B00},
    {"keypad 5", hid::kKeypad5, 0, kNone, "", 0x4C00},
    {"keypad 0", hid::kKeypad0, 0, kNone, "", 0x5200},
    {"keypad .", hid::kKeypadPeriod, 0, kNone, "", 0x5300},
    {"Num Lock keypad 4", hid::kKeypad4, 0, mod::kNumLock, "4", 0x4B34},
    {"Num Lock keypad 8 without its text", hid::kKeypad8, 0, mod::kNumLock, "", 0x4838},
    {"Num Lock keypad .", hid::kKeypadPeriod, 0, mod::kNumLock, ".", 0x532E},
    {"fi Num Lock keypad decimal comma", hid::kKeypadPeriod, 0, mod::kNumLock, ",", 0x532C},
    {"Num Lock Shift+keypad 4 moves", hid::kKeypad4, 0, mod::kNumLock | mod::kLeftShift, "",
     0x4B00},
    {"Shift+keypad 4 types", hid::kKeypad4, 0, mod::kLeftShift, "4", 0x4B34},
    {"Ctrl+keypad 4", hid::kKeypad4, 0, mod::kLeftCtrl, "", 0x7300},
    {"keypad Enter", hid::kKeypadEnter, 0, kNone, "", 0xE00D},
    {"keypad /", hid::kKeypadDivide, 0, mod::kNumLock, "/", 0xE02F},
    {"keypad *", hid::kKeypadMultiply, 0, kNone, "*", 0x372A},
    {"keypad -", hid::kKeypadMinus, 0, kNone, "-", 0x4A2D},
    {"keypad +", hid::kKeypadPlus, 0, kNone, "+", 0x4E2B},
    // Function keys.
    {"F1", hid::kF1, 0, kNone, "", 0x3B00},
    {"F10", hid::kF10, 0, kNone, "", 0x4400},
    {"Shift+F1", hid::kF1, 0, mod::kLeftShift, "", 0x5400},
    {"Shift+F10", hid::kF10, 0, mod::kLeftShift, "", 0x5D00},
    {"Ctrl+F1", hid::kF1, 0, mod::kLeftCtrl, "", 0x5E00},
    {"Ctrl+F10", hid::kF10, 0, mod::kLeftCtrl, "", 0x6700},
    {"Alt+F1", hid::kF1, 0, mod::kLeftAlt, "", 0x6800},
    {"Alt+F10", hid::kF10, 0, mod::kLeftAlt, "", 0x7100},
    {"F11", hid::kF11, 0, kNone, "", 0x8500},
    {"F12", hid::kF12, 0, kNone, "", 0x8600},
    // Ctrl and Alt with letters.
    {"Ctrl+C", letter('c'), 'c', mod::kLeftCtrl, "", 0x2E03},
    {"Ctrl+A", letter('a'), 'a', mod::kRightCtrl, "", 0x1E01},
    {"Ctrl+Shift+Z", letter('z'), 'z', mod::kLeftCtrl | mod::kLeftShift, "", 0x2C1A},
    {"de Ctrl+Z on the key where US has Y", letter('y'), 'z', mod::kLeftCtrl, "", 0x151A},
    {"Ctrl+2", digit('2'), '2', mod::kLeftCtrl, "", 0x0300},
    {"Ctrl+6", digit('6'), '6', mod::kLeftCtrl, "", 0x071E},
    {"Ctrl+1 has no word", digit('1'), '1', mod::kLeftCtrl, "", -1},
    {"Alt+X", letter('x'), 'x', mod::kLeftAlt, "x", 0x2D00},
    {"right Alt+X that types nothing", letter('x'), 'x', mod::kRightAlt, "", 0x2D00},
    {"us right Alt+X that types its own x", letter('x'), 'x', mod::kRightAlt, "x", 0x2D00},
    {"us right Alt+Shift+X", letter('x'), 'x', mod::kRightAlt | mod::kLeftShift, "X", 0x2D00},
    {"Alt+1", digit('1'), '1', mod::kLeftAlt, "1", 0x7800},
    {"Alt+=", hid::kEquals, '=', mod::kLeftAlt, "=", 0x8300},
    {"Alt+Space", hid::kSpace, ' ', mod::kLeftAlt, " ", 0x3920},
    // Break, modifiers, lock keys and keys the PC keeps to itself.
    {"Ctrl+Break", hid::kPause, 0, mod::kLeftCtrl, "", 0x0000},
    {"Pause", hid::kPause, 0, kNone, "", -1},
    {"left Shift", hid::kLeftShift, 0, mod::kLeftShift, "", -1},
    {"right Ctrl", hid::kRightCtrl, 0, mod::kRightCtrl, "", -1},
    {"left Alt", hid::kLeftAlt, 0, mod::kLeftAlt, "", -1},
    {"AltGr", hid::kRightAlt, 0, mod::kRightAlt, "", -1},
    {"Caps Lock", hid::kCapsLock, 0, mod::kCapsLock, "", -1},
    {"Num Lock", hid::kNumLock, 0, mod::kNumLock, "", -1},
    {"Scroll Lock", hid::kScrollLock, 0, kNone, "", -1},
    {"left Windows key", hid::kLeftGui, 0, mod::kLeftGui, "", -1},
    {"Print Screen", hid::kPrintScreen, 0, kNone, "", -1},
};

TEST(KeyTranslation, EachKeyGivesTheBiosWord) {
  for (const Case& c : kCases) {
    const KeyDown key{c.usage, c.layout_key, c.modifiers, c.text};
    // Comparing texts lets an empty optional match -1, since both read "none". EXPECT goes on
    // after a failure, so one wrong row does not hide the rows after it.
    EXPECT_EQ(word_text(platform::translate_key(key)), word_text(c.word)) << c.what;
  }
}

// These codes depend on the usage alone, with no modifiers or text. They need not equal the high
// byte of a key's word: F11 is 57h here but 85h in the table above, and left Shift has a code
// though it gives no pair.
TEST(KeyTranslation, UsScanCodesOfPhysicalKeys) {
  struct ScanCase {
    std::uint16_t usage;
    std::uint8_t scan;
  };
  // The mapping cannot be reversed: the backslash key and the non-US hash key share 2Bh. The extra
  // ISO key has no US counterpart and gets 0, which is why its word above is 003C.
  const ScanCase cases[] = {
      {hid::kEscape, 0x01},  {hid::k0, 0x0B},          {letter('q'), 0x10},
      {hid::kGrave, 0x29},   {hid::kLeftShift, 0x2A},  {hid::kBackslash, 0x2B},
      {letter('m'), 0x32},   {hid::kRightShift, 0x36}, {hid::kCapsLock, 0x3A},
      {hid::kF10, 0x44},     {hid::kF11, 0x57},        {hid::kKeypadMultiply, 0x37},
      {hid::kKeypad7, 0x47}, {hid::kNonUsHash, 0x2B},  {hid::kNonUsBackslash, 0x00},
  };
  for (const ScanCase& c : cases) {
    // The rows have no names, so a failure shows the usage, in decimal.
    EXPECT_EQ(platform::us_scan_code_of(c.usage), c.scan) << "usage " << c.usage;
  }
}

TEST(KeyTranslation, TextWithoutAKeyGetsTheUsKeyOrScanCodeZero) {
  using platform::text_pairs;
  // A KeyPair is written character first, then scan code, the reverse of the order in the table's
  // words: {'a', 0x1E} is 1E61.
  EXPECT_EQ(text_pairs("a"), (std::vector<KeyPair>{{'a', 0x1E}}));
  // ä, then the euro sign (outside code page 437, left out), then Å.
  EXPECT_EQ(text_pairs("\xC3\xA4\xE2\x82\xAC\xC3\x85"),
            (std::vector<KeyPair>{{0x84, 0x00}, {0x8F, 0x00}}));
  // The byte FFh cannot occur in UTF-8, so it gives no pairs at all and is not passed on as a code
  // page 437 character.
  EXPECT_TRUE(text_pairs("\xFF").empty());  // not UTF-8
}

// Where translate_key gives at most one pair, key_down_pairs gives a list. In the first case both
// pairs carry 12h, which is the scan code of the pressed key and also that of the US e key.
TEST(KeyTranslation, AKeyThatTypesSeveralCharactersGivesItsPairThenTheRest) {
  using platform::key_down_pairs;
  // A dead key followed by a character it does not combine with: both characters, the first
  // with the key's own scan code.
  EXPECT_EQ(key_down_pairs({letter('e'), 'e', mod::kNone, "`e"}),
            (std::vector<KeyPair>{{'`', 0x12}, {'e', 0x12}}));
  // The ordinary case: the key's own character must not come a second time as part of the rest.
  EXPECT_EQ(key_down_pairs({letter('a'), 'a', mod::kNone, "a"}),
            (std::vector<KeyPair>{{'a', 0x1E}}));
  // A key without a pair, here Shift alone, gives an empty list, not a pair of zeros, which would
  // read as Ctrl+Break.
  EXPECT_TRUE(key_down_pairs({hid::kLeftShift, 0, mod::kLeftShift, ""}).empty());
}

// F11 counts only without Shift, Ctrl or Alt, and Enter only with Alt alone; either Enter key and
// either Alt key will do.
TEST(KeyTranslation, AltEnterAndF11SwitchFullscreen) {
  using platform::is_fullscreen_toggle;
  EXPECT_TRUE(is_fullscreen_toggle(hid::kF11, mod::kNone));
  // The lock states are bits of the same mask as Shift, Ctrl and Alt, so they have to be left out
  // of the test. Comparing the whole mask with kNone would make F11 fail whenever Num Lock is on.
  EXPECT_TRUE(is_fullscreen_toggle(hid::kF11, mod::kNumLock | mod::kCapsLock));
  EXPECT_TRUE(is_fullscreen_toggle(hid::kEnter, mod::kLeftAlt));
  EXPECT_TRUE(is_fullscreen_toggle(hid::kKeypadEnter, mod::kRightAlt));
  EXPECT_FALSE(is_fullscreen_toggle(hid::kF11, mod::kLeftShift));
  EXPECT_FALSE(is_fullscreen_toggle(hid::kEnter, mod::kNone));
  // Having Alt in the mask is not enough: Ctrl beside it makes this a different key combination.
  EXPECT_FALSE(is_fullscreen_toggle(hid::kEnter, mod::kLeftAlt | mod::kLeftCtrl));
  EXPECT_FALSE(is_fullscreen_toggle(hid::kF12, mod::kNone));
}

}  // namespace
