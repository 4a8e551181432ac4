// The PC's enhanced keyboard read, rebuilt from SDL's physical keys, layout keys and typed text.
#include "platform/sdl/key_translation.hpp"

#include <array>

#include "platform/cp437.hpp"
#include "platform/keymap.hpp"

namespace platform::sdl {
namespace {

// A key of the cursor block or the keypad: its scan code alone, with Ctrl and with Alt.
struct CursorKey {
  SDL_Scancode grey;
  SDL_Scancode keypad;
  std::uint8_t scan, ctrl_scan, alt_scan;
  std::uint8_t digit;  // what the keypad key types with Num Lock on
};

constexpr std::array<CursorKey, 11> kCursorKeys{{
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, 0x47, 0x77, 0x97, '7'},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, 0x48, 0x8D, 0x98, '8'},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, 0x49, 0x84, 0x99, '9'},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, 0x4B, 0x73, 0x9B, '4'},
    {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_5, 0x4C, 0x8F, 0x00, '5'},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, 0x4D, 0x74, 0x9D, '6'},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, 0x4F, 0x75, 0x9F, '1'},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, 0x50, 0x91, 0xA0, '2'},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, 0x51, 0x76, 0xA1, '3'},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, 0x52, 0x92, 0xA2, '0'},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, 0x53, 0x93, 0xA3, '.'},
}};

// The keypad's operator keys and its Enter: the pair alone, the pair with Ctrl, the scan code
// with Alt.
struct KeypadKey {
  SDL_Scancode scancode;
  KeyPair plain, ctrl;
  std::uint8_t alt_scan;
};

constexpr std::array<KeypadKey, 5> kKeypadKeys{{
    {SDL_SCANCODE_KP_DIVIDE, {0x2F, 0xE0}, {0x00, 0x95}, 0xA4},
    {SDL_SCANCODE_KP_MULTIPLY, {0x2A, 0x37}, {0x00, 0x96}, 0x37},
    {SDL_SCANCODE_KP_MINUS, {0x2D, 0x4A}, {0x00, 0x8E}, 0x4A},
    {SDL_SCANCODE_KP_PLUS, {0x2B, 0x4E}, {0x00, 0x90}, 0x4E},
    {SDL_SCANCODE_KP_ENTER, {0x0D, 0xE0}, {0x0A, 0xE0}, 0xA6},
}};

// The character that the US layout types on a key of the main block, unshifted; 0 for others.
char us_character(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
  }
  switch (scancode) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    case SDL_SCANCODE_LEFTBRACKET:
      return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return ']';
    // The ISO key beside Enter sits where the US keyboard has its backslash.
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return '\\';
    case SDL_SCANCODE_SEMICOLON:
      return ';';
    case SDL_SCANCODE_APOSTROPHE:
      return '\'';
    case SDL_SCANCODE_GRAVE:
      return '`';
    case SDL_SCANCODE_COMMA:
      return ',';
    case SDL_SCANCODE_PERIOD:
      return '.';
    case SDL_SCANCODE_SLASH:
      return '/';
    case SDL_SCANCODE_SPACE:
      return ' ';
    default:
      return 0;
  }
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

std::uint8_t us_scan_code_of(SDL_Scancode scancode) {
  if (const char c = us_character(scancode); c != 0) {
    return us_scan_code(static_cast<std::uint8_t>(c));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(scan::kF1 + (scancode - SDL_SCANCODE_F1));
  }
  for (const CursorKey& key : kCursorKeys) {
    if (scancode == key.grey || scancode == key.keypad) return key.scan;
  }
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return scan::kEsc;
    case SDL_SCANCODE_BACKSPACE:
      return scan::kBackspace;
    case SDL_SCANCODE_TAB:
      return scan::kTab;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return scan::kEnter;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return 0x1D;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return 0x38;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_F11:
      return scan::kF11;
    case SDL_SCANCODE_F12:
      return scan::kF12;
    default:
      return 0;
  }
}

std::optional<KeyPair> translate_key(const KeyDown& key) {
  const SDL_Scancode sc = key.scancode;
  const std::uint16_t mods = key.modifiers;
  const bool shift = (mods & KMOD_SHIFT) != 0;
  const bool ctrl_held = (mods & KMOD_CTRL) != 0;
  const bool left_alt = (mods & KMOD_LALT) != 0;
  const bool right_alt = (mods & KMOD_RALT) != 0;
  const std::optional<char32_t> typed = first_character(key.text);

  // AltGr types a character: on X11 and Wayland it is the right Alt key, elsewhere it arrives
  // as Ctrl+Alt. A right Alt that types nothing new, only the key's own letter, is an ordinary
  // Alt (on a US layout right Alt+X still types "x").
  const auto keycode = static_cast<char32_t>(key.keycode);
  const bool own_letter =
      typed && (*typed == keycode || (*typed >= 'A' && *typed <= 'Z' && *typed + 32 == keycode));
  const bool alt_gr =
      typed && !own_letter &&
      ((right_alt && !left_alt && !ctrl_held) || (ctrl_held && (left_alt || right_alt)));
  const bool alt = (left_alt || right_alt) && !alt_gr;
  const bool ctrl = ctrl_held && !alt_gr;

  // The BIOS break handler stores a zero word for Ctrl+Break; Pause alone stores nothing.
  if (sc == SDL_SCANCODE_PAUSE) return ctrl_held ? std::optional(pair(0, 0)) : std::nullopt;

  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : scan::kF1;
    return pair(0, static_cast<std::uint8_t>(base + (sc - SDL_SCANCODE_F1)));
  }
  if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12) {
    const int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return pair(0, static_cast<std::uint8_t>(base + (sc - SDL_SCANCODE_F11)));
  }

  for (const CursorKey& cursor : kCursorKeys) {
    if (sc == cursor.grey) {
      // The separate cursor keys of the enhanced keyboard: E0h marks them.
      if (alt) return pair(0, cursor.alt_scan);
      return pair(0xE0, ctrl ? cursor.ctrl_scan : cursor.scan);
    }
    if (sc == cursor.keypad) {
      // Alt with keypad digits composes a character code on the PC; that is not offered.
      if (alt) return std::nullopt;
      if (ctrl) return pair(0, cursor.ctrl_scan);
      // Shift turns Num Lock round for the keypad while it is held.
      const bool num_lock = (mods & KMOD_NUM) != 0;
      if (num_lock != shift) {
        std::uint8_t digit = cursor.digit;
        // The decimal key types the layout's decimal sign (a comma in Finland).
        if (sc == SDL_SCANCODE_KP_PERIOD && typed) {
          if (const auto sign = unicode_to_cp437(*typed); sign && *sign >= 0x20) digit = *sign;
        }
        return pair(digit, cursor.scan);
      }
      return pair(0, cursor.scan);
    }
  }
  for (const KeypadKey& keypad : kKeypadKeys) {
    if (sc == keypad.scancode) {
      if (alt) return pair(0, keypad.alt_scan);
      return ctrl ? keypad.ctrl : keypad.plain;
    }
  }

  switch (sc) {
    case SDL_SCANCODE_ESCAPE:
      return alt ? pair(0, scan::kEsc) : pair(0x1B, scan::kEsc);
    case SDL_SCANCODE_RETURN:
      return alt ? pair(0, scan::kEnter) : pair(ctrl ? 0x0A : 0x0D, scan::kEnter);
    case SDL_SCANCODE_BACKSPACE:
      return alt ? pair(0, scan::kBackspace) : pair(ctrl ? 0x7F : 0x08, scan::kBackspace);
    case SDL_SCANCODE_TAB:
      if (alt) return pair(0, 0xA5);
      if (ctrl) return pair(0, 0x94);
      return shift ? pair(0, scan::kTab) : pair(0x09, scan::kTab);
    case SDL_SCANCODE_SPACE:
      return pair(' ', scan::kSpace);
    default:
      break;
  }

  const std::uint8_t scan_code = us_scan_code_of(sc);
  if (alt) {
    // Alt with a key of the main block: the key's scan code; the digit row reads 78h to 83h.
    if (us_character(sc) == 0) return std::nullopt;
    if (scan_code >= 0x02 && scan_code <= 0x0D) return pair(0, scan_code + 0x76);
    return pair(0, scan_code);
  }
  if (ctrl) {
    // Ctrl with the key that the layout labels with a letter: control codes 01h to 1Ah.
    const SDL_Keycode k = key.keycode;
    if (k >= SDLK_a && k <= SDLK_z)
      return pair(static_cast<std::uint8_t>(k - SDLK_a + 1), scan_code);
    switch (k) {
      case SDLK_2:
        return pair(0x00, scan_code);
      case SDLK_6:
        return pair(0x1E, scan_code);
      case SDLK_MINUS:
        return pair(0x1F, scan_code);
      case SDLK_LEFTBRACKET:
        return pair(0x1B, scan_code);
      case SDLK_RIGHTBRACKET:
        return pair(0x1D, scan_code);
      case SDLK_BACKSLASH:
        return pair(0x1C, scan_code);
      default:
        return std::nullopt;
    }
  }
  if (!typed) return std::nullopt;
  const auto character = unicode_to_cp437(*typed);
  if (!character || *character < 0x20) return std::nullopt;
  return pair(*character, scan_code);
}

std::vector<KeyPair> text_pairs(std::string_view text) {
  std::vector<KeyPair> pairs;
  const auto characters = decode_utf8(text);
  if (!characters) return pairs;
  for (const char32_t c : *characters) {
    const auto character = unicode_to_cp437(c);
    if (character && *character >= 0x20) pairs.push_back(character_pair(*character));
  }
  return pairs;
}

bool is_fullscreen_toggle(SDL_Scancode scancode, std::uint16_t modifiers) {
  const std::uint16_t others = KMOD_SHIFT | KMOD_CTRL | KMOD_GUI;
  if (scancode == SDL_SCANCODE_F11) return (modifiers & (others | KMOD_ALT)) == 0;
  if (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) {
    return (modifiers & KMOD_ALT) != 0 && (modifiers & others) == 0;
  }
  return false;
}

bool is_screenshot_key(SDL_Scancode scancode, std::uint16_t modifiers) {
  if (scancode == SDL_SCANCODE_PRINTSCREEN) return true;
  return scancode == SDL_SCANCODE_F12 &&
         (modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
}

}  // namespace platform::sdl
