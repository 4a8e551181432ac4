// The BIOS pairs of SDL key-downs, as a table of keys, modifiers and layout text; no display.
#include "platform/sdl/key_translation.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using platform::KeyPair;
using platform::sdl::KeyDown;

// Checks how a key event becomes the 16-bit word a PC BIOS would give, scan code in the high byte
// and character in the low one. Rows of literal input and expected word go through translate_key,
// and both the result and the expectation are turned into text by the two word_text overloads
// before they are compared, so a failure reads in hex. The later tests cover the neighbouring
// functions on their own: scan codes of bare keys, text that comes without a key, and the
// fullscreen shortcuts. The tests share only constant tables, so they can run in any order.
struct Case {
  const char* what;
  // The physical key, whatever the layout prints on it. It decides the high byte: the German
  // Ctrl+Z row has the Y key here and so expects 0x15, while its low byte 0x1A follows the keycode
  // z.
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  // KMOD bits, with left and right keys as separate bits and the lock keys among them. Both sides
  // need rows: Ctrl+C uses the left Ctrl and Ctrl+A the right one.
  std::uint16_t modifiers;
  // What the layout typed, in UTF-8; empty when the key typed nothing. It does not always decide
  // the character: Alt+X carries "x" and still expects a low byte of 0, whereas AltGr+2 carries
  // "@" and expects 0x40.
  const char* text;
  int word;  // SSCC, or -1 for no pair
};

// An absent pair becomes "none" and not "0000", because Ctrl+Break gives a real pair whose two
// bytes are both zero.
std::string word_text(const std::optional<KeyPair>& pair) {
  if (!pair) return "none";
  char text[16];
  // Scan code first, each byte padded to two digits, to line up with the other overload: scan 0x01
  // with character 0x1B gives "011B", the same text as the word 0x011B.
  std::snprintf(text, sizeof text, "%02X%02X", pair->scan, pair->character);
  return text;
}

std::string word_text(int word) {
  // Only negative values mean no pair; 0 goes on to be formatted as "0000". Without this test -1
  // would print as FFFFFFFF and never match "none".
  if (word < 0) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%04X", word);
  return text;
}

// No lock key is on either, which matters for the keypad: keypad 8 expects 0x4800 with this value
// and 0x4838 with KMOD_NUM.
constexpr std::uint16_t kNone = KMOD_NONE;

// Many rows are there for the contrast with a neighbour. Num Lock turns keypad 4 from 0x4B00 into
// 0x4B34, Shift on top turns it back, and Shift alone types the digit. F1 moves from scan code
// 0x3B to 0x54, 0x5E and 0x68 under Shift, Ctrl and Alt.
const Case kCases[] = {
    // Character keys: the physical key's scan code and the layout's character.
    {"a", SDL_SCANCODE_A, SDLK_a, kNone, "a", 0x1E61},
    {"Shift+a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A", 0x1E41},
    {"Caps Lock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, "A", 0x1E41},
    {"1", SDL_SCANCODE_1, SDLK_1, kNone, "1", 0x0231},
    {"3", SDL_SCANCODE_3, SDLK_3, kNone, "3", 0x0433},
    {"Shift+1", SDL_SCANCODE_1, SDLK_1, KMOD_RSHIFT, "!", 0x0221},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, kNone, " ", 0x3920},
    {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, kNone, "/", 0x352F},
    // A Finnish layout: the keys right of L and P.
    {"fi ö", SDL_SCANCODE_SEMICOLON, 0xF6, kNone, "\xC3\xB6", 0x2794},
    {"fi ä", SDL_SCANCODE_APOSTROPHE, 0xE4, kNone, "\xC3\xA4", 0x2884},
    {"fi Shift+ä", SDL_SCANCODE_APOSTROPHE, 0xE4, KMOD_LSHIFT, "\xC3\x84", 0x288E},
    {"fi å", SDL_SCANCODE_LEFTBRACKET, 0xE5, kNone, "\xC3\xA5", 0x1A86},
    {"fi AltGr+2 types @", SDL_SCANCODE_2, SDLK_2, KMOD_RALT, "@", 0x0340},
    {"AltGr as Ctrl+Alt", SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL | KMOD_LALT, "@", 0x0340},
    {"fi AltGr+e types the euro, not in code page 437", SDL_SCANCODE_E, SDLK_e, KMOD_RALT,
     "\xE2\x82\xAC", -1},
    {"fi < on the ISO key: no US key there", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, kNone, "<",
     0x003C},
    {"dead key then e: é on the e key", SDL_SCANCODE_E, SDLK_e, kNone, "\xC3\xA9", 0x1282},
    {"dead key alone", SDL_SCANCODE_RIGHTBRACKET, 0x40000000, kNone, "", -1},
    {"Greek alpha", SDL_SCANCODE_A, 0x3B1, kNone, "\xCE\xB1", 0x1EE0},
    {"a symbol that is a control code in code page 437", SDL_SCANCODE_A, SDLK_a, kNone,
     "\xE2\x98\xBA", -1},
    // Esc, Enter, Backspace, Tab.
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kNone, "", 0x011B},
    {"Alt+Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, "", 0x0100},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kNone, "", 0x1C0D},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, "", 0x1C0A},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kNone, "", 0x0E08},
    {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_RCTRL, "", 0x0E7F},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, kNone, "", 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, "", 0x0F00},
    // The grey keys: E0h.
    {"Up", SDL_SCANCODE_UP, SDLK_UP, kNone, "", 0x48E0},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kNone, "", 0x4BE0},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kNone, "", 0x4DE0},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, kNone, "", 0x50E0},
    {"Shift+Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LSHIFT, "", 0x50E0},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, kNone, "", 0x47E0},
    {"End", SDL_SCANCODE_END, SDLK_END, kNone, "", 0x4FE0},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kNone, "", 0x49E0},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kNone, "", 0x51E0},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, kNone, "", 0x52E0},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, kNone, "", 0x53E0},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, "", 0x73E0},
    {"Alt+Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT, "", 0x9800},
    // The keypad, Num Lock off and on.
    {"keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, kNone, "", 0x4800},
    {"keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, kNone, "", 0x4B00},
    {"keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, kNone, "", 0x4C00},
    {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, kNone, "", 0x5200},
    {"keypad .", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNone, "", 0x5300},
    {"Num Lock keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, "4", 0x4B34},
    {"Num Lock keypad 8 without its text", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "", 0x4838},
    {"Num Lock keypad .", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, ".", 0x532E},
    {"fi Num Lock keypad decimal comma", SDL_SCANCODE_KP_PERIOD, SDLK_KP_COMMA, KMOD_NUM, ",",
     0x532C},
    {"Num Lock Shift+keypad 4 moves", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM | KMOD_LSHIFT, "",
     0x4B00},
    {"Shift+keypad 4 types", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_LSHIFT, "4", 0x4B34},
    {"Ctrl+keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_LCTRL, "", 0x7300},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNone, "", 0xE00D},
    {"keypad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NUM, "/", 0xE02F},
    {"keypad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, kNone, "*", 0x372A},
    {"keypad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, kNone, "-", 0x4A2D},
    {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, kNone, "+", 0x4E2B},
    // Function keys.
    {"F1", SDL_SCANCODE_F1, SDLK_F1, kNone, "", 0x3B00},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, kNone, "", 0x4400},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, "", 0x5400},
    {"Shift+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LSHIFT, "", 0x5D00},
    {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL, "", 0x5E00},
    {"Ctrl+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL, "", 0x6700},
    {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, "", 0x6800},
    {"Alt+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT, "", 0x7100},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, kNone, "", 0x8500},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, kNone, "", 0x8600},
    // Ctrl and Alt with letters.
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, "", 0x2E03},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL, "", 0x1E01},
    {"Ctrl+Shift+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, "", 0x2C1A},
    {"de Ctrl+Z on the key where US has Y", SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, "", 0x151A},
    {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL, "", 0x0300},
    {"Ctrl+6", SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL, "", 0x071E},
    {"Ctrl+1 has no word", SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, "", -1},
    {"Alt+X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x", 0x2D00},
    {"right Alt+X that types nothing", SDL_SCANCODE_X, SDLK_x, KMOD_RALT, "", 0x2D00},
    {"us right Alt+X that types its own x", SDL_SCANCODE_X, SDLK_x, KMOD_RALT, "x", 0x2D00},
    {"us right Alt+Shift+X", SDL_SCANCODE_X, SDLK_x, KMOD_RALT | KMOD_LSHIFT, "X", 0x2D00},
    {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, "1", 0x7800},
    {"Alt+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT, "=", 0x8300},
    {"Alt+Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LALT, " ", 0x3920},
    // Break, modifiers, lock keys and keys the PC keeps to itself.
    {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, "", 0x0000},
    {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, kNone, "", -1},
    {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, "", -1},
    {"right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, "", -1},
    {"left Alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, "", -1},
    {"AltGr", SDL_SCANCODE_RALT, SDLK_MODE, KMOD_RALT, "", -1},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, "", -1},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NUM, "", -1},
    {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, kNone, "", -1},
    {"left Windows key", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, "", -1},
    {"Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, kNone, "", -1},
};

TEST(KeyTranslation, EachKeyGivesTheBiosWord) {
  for (const Case& c : kCases) {
    const KeyDown key{c.scancode, c.keycode, c.modifiers, c.text};
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each by its
    // label.
    EXPECT_EQ(word_text(platform::sdl::translate_key(key)), word_text(c.word)) << c.what;
  }
}

// These are codes of the bare key, not the high byte of a word: F11 is 0x57 here but 0x85 in
// kCases, and left Shift has a code though it gives no pair.
TEST(KeyTranslation, UsScanCodesOfPhysicalKeys) {
  struct ScanCase {
    SDL_Scancode scancode;
    // 0 stands for a key with no US counterpart, as on the last row; the word 0x003C in kCases has
    // its zero high byte for the same key.
    std::uint8_t scan;
  };
  const ScanCase cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_NONUSHASH, 0x2B},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x00},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(platform::sdl::us_scan_code_of(c.scancode), c.scan)
        << SDL_GetScancodeName(c.scancode);
  }
}

// With no physical key known, the scan code is looked up from the character. Hence ä gets 0 here,
// though kCases expects 0x28 when it comes from the apostrophe key. KeyPair lists the character
// first, the reverse of the word's digits.
TEST(KeyTranslation, TextWithoutAKeyGetsTheUsKeyOrScanCodeZero) {
  using platform::sdl::text_pairs;
  EXPECT_EQ(text_pairs("a"), (std::vector<KeyPair>{{'a', 0x1E}}));
  // ä, then the euro sign (outside code page 437, left out), then Å.
  EXPECT_EQ(text_pairs("\xC3\xA4\xE2\x82\xAC\xC3\x85"),
            (std::vector<KeyPair>{{0x84, 0x00}, {0x8F, 0x00}}));
  // Malformed input yields no pairs at all, not a substitute character.
  EXPECT_TRUE(text_pairs("\xFF").empty());  // not UTF-8
}

// Decided apart from the translation: F11 is a shortcut here and still has the word 0x8500 in
// kCases.
TEST(KeyTranslation, AltEnterAndF11SwitchFullscreen) {
  using platform::sdl::is_fullscreen_toggle;
  EXPECT_TRUE(is_fullscreen_toggle(SDL_SCANCODE_F11, KMOD_NONE));
  // Lock keys are states, not held keys, so they must not disable the shortcut.
  EXPECT_TRUE(is_fullscreen_toggle(SDL_SCANCODE_F11, KMOD_NUM | KMOD_CAPS));
  EXPECT_TRUE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_TRUE(is_fullscreen_toggle(SDL_SCANCODE_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_F11, KMOD_LSHIFT));
  EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_NONE));
  // Alt has to be the only held modifier; a bare test of the Alt bit would wrongly accept this
  // one.
  EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LCTRL));
  EXPECT_FALSE(is_fullscreen_toggle(SDL_SCANCODE_F12, KMOD_NONE));
}

}  // namespace
