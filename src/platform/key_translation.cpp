// The PC's enhanced keyboard read, rebuilt from physical keys, layout keys and typed text.
#include "platform/key_translation.hpp"

#include <array>

#include "platform/cp437.hpp"
#include "platform/keymap.hpp"

namespace platform {
namespace {

// Usage 0 names no key; the keypad's 5 has no grey key beside it.
constexpr std::uint16_t kNoKey = 0;

// A key of the cursor block or the keypad: its scan code alone, with Ctrl and with Alt.
struct CursorKey {
  std::uint16_t grey;
  std::uint16_t keypad;
  std::uint8_t scan, ctrl_scan, alt_scan;
  std::uint8_t digit;  // what the keypad key types with Num Lock on
};

constexpr std::array<CursorKey, 11> kCursorKeys{{
    {hid::kHome, hid::kKeypad7, 0x47, 0x77, 0x97, '7'},
    {hid::kUp, hid::kKeypad8, 0x48, 0x8D, 0x98, '8'},
    {hid::kPageUp, hid::kKeypad9, 0x49, 0x84, 0x99, '9'},
    {hid::kLeft, hid::kKeypad4, 0x4B, 0x73, 0x9B, '4'},
    {kNoKey, hid::kKeypad5, 0x4C, 0x8F, 0x00, '5'},
    {hid::kRight, hid::kKeypad6, 0x4D, 0x74, 0x9D, '6'},
    {hid::kEnd, hid::kKeypad1, 0x4F, 0x75, 0x9F, '1'},
    {hid::kDown, hid::kKeypad2, 0x50, 0x91, 0xA0, '2'},
    {hid::kPageDown, hid::kKeypad3, 0x51, 0x76, 0xA1, '3'},
    {hid::kInsert, hid::kKeypad0, 0x52, 0x92, 0xA2, '0'},
    {hid::kDelete, hid::kKeypadPeriod, 0x53, 0x93, 0xA3, '.'},
}};

// The keypad's operator keys and its Enter: the pair alone, the pair with Ctrl, the scan code
// with Alt.
struct KeypadKey {
  std::uint16_t usage;
  KeyPair plain, ctrl;
  std::uint8_t alt_scan;
};

constexpr std::array<KeypadKey, 5> kKeypadKeys{{
    {hid::kKeypadDivide, {0x2F, 0xE0}, {0x00, 0x95}, 0xA4},
    {hid::kKeypadMultiply, {0x2A, 0x37}, {0x00, 0x96}, 0x37},
    {hid::kKeypadMinus, {0x2D, 0x4A}, {0x00, 0x8E}, 0x4A},
    {hid::kKeypadPlus, {0x2B, 0x4E}, {0x00, 0x90}, 0x4E},
    {hid::kKeypadEnter, {0x0D, 0xE0}, {0x0A, 0xE0}, 0xA6},
}};

// The character that the US layout types on a key of the main block, unshifted; 0 for others.
char us_character(std::uint16_t usage) {
  if (usage >= hid::kA && usage <= hid::kZ) {
    return static_cast<char>('a' + (usage - hid::kA));
  }
  if (usage >= hid::k1 && usage <= hid::k9) {
    return static_cast<char>('1' + (usage - hid::k1));
  }
  switch (usage) {
    case hid::k0:
      return '0';
    case hid::kMinus:
      return '-';
    case hid::kEquals:
      return '=';
    case hid::kLeftBracket:
      return '[';
    case hid::kRightBracket:
      return ']';
    // The ISO key beside Enter sits where the US keyboard has its backslash.
    case hid::kBackslash:
    case hid::kNonUsHash:
      return '\\';
    case hid::kSemicolon:
      return ';';
    case hid::kApostrophe:
      return '\'';
    case hid::kGrave:
      return '`';
    case hid::kComma:
      return ',';
    case hid::kPeriod:
      return '.';
    case hid::kSlash:
      return '/';
    case hid::kSpace:
      return ' ';
    default:
      return 0;
  }
}

const CursorKey* cursor_key_at(std::uint16_t usage) {
  if (usage == kNoKey) return nullptr;
  for (const CursorKey& key : kCursorKeys) {
    if (usage == key.grey || usage == key.keypad) return &key;
  }
  return nullptr;
}

std::optional<char32_t> first_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto characters = decode_utf8(text);
  if (!characters || characters->empty()) return std::nullopt;
  return characters->front();
}

KeyPair pair(std::uint8_t character, std::uint8_t scan_code) {
  return KeyPair{character, scan_code};
}

}  // namespace

std::uint8_t us_scan_code_of(std::uint16_t usage) {
  if (const char c = us_character(usage); c != 0) {
    return us_scan_code(static_cast<std::uint8_t>(c));
  }
  if (usage >= hid::kF1 && usage <= hid::kF10) {
    return static_cast<std::uint8_t>(scan::kF1 + (usage - hid::kF1));
  }
  if (const CursorKey* key = cursor_key_at(usage)) return key->scan;
  switch (usage) {
    case hid::kEscape:
      return scan::kEsc;
    case hid::kBackspace:
      return scan::kBackspace;
    case hid::kTab:
      return scan::kTab;
    case hid::kEnter:
    case hid::kKeypadEnter:
      return scan::kEnter;
    case hid::kLeftCtrl:
    case hid::kRightCtrl:
      return 0x1D;
    case hid::kLeftShift:
      return 0x2A;
    case hid::kRightShift:
      return 0x36;
    case hid::kLeftAlt:
    case hid::kRightAlt:
      return 0x38;
    case hid::kCapsLock:
      return 0x3A;
    case hid::kNumLock:
      return 0x45;
    case hid::kScrollLock:
      return 0x46;
    case hid::kKeypadDivide:
      return 0x35;
    case hid::kKeypadMultiply:
      return 0x37;
    case hid::kKeypadMinus:
      return 0x4A;
    case hid::kKeypadPlus:
      return 0x4E;
    case hid::kF11:
      return scan::kF11;
    case hid::kF12:
      return scan::kF12;
    default:
      return 0;
  }
}

namespace {

// The shift state a key-down is read in. The BIOS looks at Alt first, then Ctrl, then Shift,
// so one of them wins when several are held.
enum class Chord { plain, shift, ctrl, alt };

// AltGr types a character: on X11 and Wayland it is the right Alt key, elsewhere it arrives
// as Ctrl+Alt. A right Alt that types nothing new, only the key's own letter, is an ordinary
// Alt (on a US layout right Alt+X still types "x").
Chord chord_of(const KeyDown& key, std::optional<char32_t> typed) {
  const Modifiers mods = key.modifiers;
  const bool ctrl_held = (mods & mod::kCtrl) != 0;
  const bool left_alt = (mods & mod::kLeftAlt) != 0;
  const bool right_alt = (mods & mod::kRightAlt) != 0;
  const bool own_letter = typed && (*typed == key.layout_key || (*typed >= 'A' && *typed <= 'Z' &&
                                                                 *typed + 32 == key.layout_key));
  const bool alt_gr =
      typed && !own_letter &&
      ((right_alt && !left_alt && !ctrl_held) || (ctrl_held && (left_alt || right_alt)));
  if ((left_alt || right_alt) && !alt_gr) return Chord::alt;
  if (ctrl_held && !alt_gr) return Chord::ctrl;
  if ((mods & mod::kShift) != 0) return Chord::shift;
  return Chord::plain;
}

bool is_function_key(std::uint16_t usage) {
  return (usage >= hid::kF1 && usage <= hid::kF10) || usage == hid::kF11 || usage == hid::kF12;
}

// F1 to F10 read 3Bh-44h, 54h-5Dh with Shift, 5Eh-67h with Ctrl, 68h-71h with Alt; F11 and
// F12 have their own four pairs of codes.
KeyPair function_key_pair(std::uint16_t usage, Chord chord) {
  if (usage <= hid::kF10) {
    const int base = chord == Chord::alt     ? 0x68
                     : chord == Chord::ctrl  ? 0x5E
                     : chord == Chord::shift ? 0x54
                                             : scan::kF1;
    return pair(0, static_cast<std::uint8_t>(base + (usage - hid::kF1)));
  }
  const int base = chord == Chord::alt     ? 0x8B
                   : chord == Chord::ctrl  ? 0x89
                   : chord == Chord::shift ? 0x87
                                           : scan::kBufferedF11;
  return pair(0, static_cast<std::uint8_t>(base + (usage - hid::kF11)));
}

// The separate cursor keys of the enhanced keyboard: E0h marks them.
KeyPair grey_key_pair(const CursorKey& key, Chord chord) {
  if (chord == Chord::alt) return pair(0, key.alt_scan);
  return pair(0xE0, chord == Chord::ctrl ? key.ctrl_scan : key.scan);
}

// A keypad key of the cursor block: a digit with Num Lock on, a cursor key with it off.
std::optional<KeyPair> keypad_key_pair(const CursorKey& key, Chord chord, Modifiers mods,
                                       std::optional<char32_t> typed) {
  // Alt with keypad digits composes a character code on the PC; that is not offered.
  if (chord == Chord::alt) return std::nullopt;
  if (chord == Chord::ctrl) return pair(0, key.ctrl_scan);
  // Shift turns Num Lock round for the keypad while it is held.
  const bool num_lock = (mods & mod::kNumLock) != 0;
  if (num_lock == (chord == Chord::shift)) return pair(0, key.scan);
  std::uint8_t digit = key.digit;
  // The decimal key types the layout's decimal sign (a comma in Finland).
  if (key.keypad == hid::kKeypadPeriod && typed) {
    if (const auto sign = unicode_to_cp437(*typed); sign && *sign >= 0x20) digit = *sign;
  }
  return pair(digit, key.scan);
}

const KeypadKey* keypad_operator_at(std::uint16_t usage) {
  for (const KeypadKey& key : kKeypadKeys) {
    if (usage == key.usage) return &key;
  }
  return nullptr;
}

KeyPair keypad_operator_pair(const KeypadKey& key, Chord chord) {
  if (chord == Chord::alt) return pair(0, key.alt_scan);
  return chord == Chord::ctrl ? key.ctrl : key.plain;
}

// Esc, Enter, Backspace, Tab and Space, which always give a pair; nothing for other keys.
std::optional<KeyPair> editing_key_pair(std::uint16_t usage, Chord chord) {
  const bool alt = chord == Chord::alt;
  const bool ctrl = chord == Chord::ctrl;
  switch (usage) {
    case hid::kEscape:
      return alt ? pair(0, scan::kEsc) : pair(0x1B, scan::kEsc);
    case hid::kEnter:
      return alt ? pair(0, scan::kEnter) : pair(ctrl ? 0x0A : 0x0D, scan::kEnter);
    case hid::kBackspace:
      return alt ? pair(0, scan::kBackspace) : pair(ctrl ? 0x7F : 0x08, scan::kBackspace);
    case hid::kTab:
      if (alt) return pair(0, 0xA5);
      if (ctrl) return pair(0, 0x94);
      return chord == Chord::shift ? pair(0, scan::kTab) : pair(0x09, scan::kTab);
    case hid::kSpace:
      return pair(' ', scan::kSpace);
    default:
      return std::nullopt;
  }
}

// Ctrl with the key that the layout labels with a letter: control codes 01h to 1Ah, and the
// few punctuation keys that have a control code of their own.
std::optional<KeyPair> control_code_pair(char32_t layout_key, std::uint8_t scan_code) {
  if (layout_key >= 'a' && layout_key <= 'z') {
    return pair(static_cast<std::uint8_t>(layout_key - 'a' + 1), scan_code);
  }
  switch (layout_key) {
    case '2':
      return pair(0x00, scan_code);
    case '6':
      return pair(0x1E, scan_code);
    case '-':
      return pair(0x1F, scan_code);
    case '[':
      return pair(0x1B, scan_code);
    case ']':
      return pair(0x1D, scan_code);
    case '\\':
      return pair(0x1C, scan_code);
    default:
      return std::nullopt;
  }
}

// A key of the main block: the layout's character with the US key's scan code.
std::optional<KeyPair> main_block_pair(const KeyDown& key, Chord chord,
                                       std::optional<char32_t> typed) {
  const std::uint8_t scan_code = us_scan_code_of(key.usage);
  if (chord == Chord::alt) {
    // Alt with a key of the main block: the key's scan code; the digit row reads 78h to 83h.
    if (us_character(key.usage) == 0) return std::nullopt;
    if (scan_code >= 0x02 && scan_code <= 0x0D) return pair(0, scan_code + 0x76);
    return pair(0, scan_code);
  }
  if (chord == Chord::ctrl) return control_code_pair(key.layout_key, scan_code);
  if (!typed) return std::nullopt;
  const auto character = unicode_to_cp437(*typed);
  if (!character || *character < 0x20) return std::nullopt;
  return pair(*character, scan_code);
}

}  // namespace

std::optional<KeyPair> translate_key(const KeyDown& key) {
  const std::uint16_t usage = key.usage;
  // The BIOS break handler stores a zero word for Ctrl+Break; Pause alone stores nothing.
  if (usage == hid::kPause) {
    return (key.modifiers & mod::kCtrl) != 0 ? std::optional(pair(0, 0)) : std::nullopt;
  }
  const std::optional<char32_t> typed = first_character(key.text);
  const Chord chord = chord_of(key, typed);
  if (is_function_key(usage)) return function_key_pair(usage, chord);
  if (const CursorKey* cursor = cursor_key_at(usage)) {
    if (usage == cursor->grey) return grey_key_pair(*cursor, chord);
    return keypad_key_pair(*cursor, chord, key.modifiers, typed);
  }
  if (const KeypadKey* keypad = keypad_operator_at(usage)) {
    return keypad_operator_pair(*keypad, chord);
  }
  if (const auto editing = editing_key_pair(usage, chord)) return editing;
  return main_block_pair(key, chord, typed);
}

namespace {

// The pairs of the characters of `text` from the `first` on.
std::vector<KeyPair> character_pairs(std::string_view text, std::size_t first) {
  std::vector<KeyPair> pairs;
  const auto characters = decode_utf8(text);
  if (!characters) return pairs;
  for (std::size_t i = first; i < characters->size(); ++i) {
    const auto character = unicode_to_cp437((*characters)[i]);
    if (character && *character >= 0x20) pairs.push_back(character_pair(*character));
  }
  return pairs;
}

}  // namespace

std::vector<KeyPair> text_pairs(std::string_view text) { return character_pairs(text, 0); }

std::vector<KeyPair> key_down_pairs(const KeyDown& key) {
  std::vector<KeyPair> pairs = character_pairs(key.text, 1);
  if (const auto pair = translate_key(key)) pairs.insert(pairs.begin(), *pair);
  return pairs;
}

bool is_fullscreen_toggle(std::uint16_t usage, Modifiers modifiers) {
  const Modifiers others = mod::kShift | mod::kCtrl | mod::kGui;
  if (usage == hid::kF11) return (modifiers & (others | mod::kAlt)) == 0;
  if (usage == hid::kEnter || usage == hid::kKeypadEnter) {
    return (modifiers & mod::kAlt) != 0 && (modifiers & others) == 0;
  }
  return false;
}

bool is_screenshot_key(std::uint16_t usage, Modifiers modifiers) {
  if (usage == hid::kPrintScreen) return true;
  return usage == hid::kF12 &&
         (modifiers & (mod::kShift | mod::kCtrl | mod::kAlt | mod::kGui)) == 0;
}

}  // namespace platform
