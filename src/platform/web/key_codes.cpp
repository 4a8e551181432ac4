// The page's key names, from the shared key translation's usages and modifier bits.
#include "platform/web/key_codes.hpp"

#include <cstdint>
#include <string_view>

#include "platform/key_translation.hpp"

namespace platform::web {
namespace {

// Two names may share one usage, as MetaLeft and OSLeft do, so a usage does not lead back to a
// single name.
struct NamedKey {
  std::string_view code;
  std::uint16_t usage;
};

// The keys with names of their own; letters, digits, the keypad's digits and F1 to F12 are
// added in runs below.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", hid::kEnter},
    {"Escape", hid::kEscape},
    {"Backspace", hid::kBackspace},
    {"Tab", hid::kTab},
    {"Space", hid::kSpace},
    {"Minus", hid::kMinus},
    {"Equal", hid::kEquals},
    {"BracketLeft", hid::kLeftBracket},
    {"BracketRight", hid::kRightBracket},
    {"Backslash", hid::kBackslash},
    {"IntlHash", hid::kNonUsHash},
    {"Semicolon", hid::kSemicolon},
    {"Quote", hid::kApostrophe},
    {"Backquote", hid::kGrave},
    {"Comma", hid::kComma},
    {"Period", hid::kPeriod},
    {"Slash", hid::kSlash},
    {"CapsLock", hid::kCapsLock},
    {"PrintScreen", hid::kPrintScreen},
    {"ScrollLock", hid::kScrollLock},
    {"Pause", hid::kPause},
    {"Insert", hid::kInsert},
    {"Home", hid::kHome},
    {"PageUp", hid::kPageUp},
    {"Delete", hid::kDelete},
    {"End", hid::kEnd},
    {"PageDown", hid::kPageDown},
    {"ArrowRight", hid::kRight},
    {"ArrowLeft", hid::kLeft},
    {"ArrowDown", hid::kDown},
    {"ArrowUp", hid::kUp},
    {"NumLock", hid::kNumLock},
    {"NumpadDivide", hid::kKeypadDivide},
    {"NumpadMultiply", hid::kKeypadMultiply},
    {"NumpadSubtract", hid::kKeypadMinus},
    {"NumpadAdd", hid::kKeypadPlus},
    {"NumpadEnter", hid::kKeypadEnter},
    {"Numpad0", hid::kKeypad0},
    {"NumpadDecimal", hid::kKeypadPeriod},
    {"IntlBackslash", hid::kNonUsBackslash},
    {"ContextMenu", 0x65},  // the Application key
    {"ControlLeft", hid::kLeftCtrl},
    {"ShiftLeft", hid::kLeftShift},
    {"AltLeft", hid::kLeftAlt},
    {"MetaLeft", hid::kLeftGui},
    {"OSLeft", hid::kLeftGui},
    {"ControlRight", hid::kRightCtrl},
    {"ShiftRight", hid::kRightShift},
    {"AltRight", hid::kRightAlt},
    {"MetaRight", hid::kRightGui},
    {"OSRight", hid::kRightGui},
};

// The name is stored bare; key_table_text() puts "mod." before it.
struct NamedBit {
  std::string_view name;
  Modifiers bit;
};

constexpr NamedBit kModifierBits[] = {
    {"leftShift", mod::kLeftShift}, {"rightShift", mod::kRightShift}, {"leftCtrl", mod::kLeftCtrl},
    {"rightCtrl", mod::kRightCtrl}, {"leftAlt", mod::kLeftAlt},       {"rightAlt", mod::kRightAlt},
    {"leftGui", mod::kLeftGui},     {"rightGui", mod::kRightGui},     {"numLock", mod::kNumLock},
    {"capsLock", mod::kCapsLock},
};

// Appends one "name=value" entry, with a comma before it unless `out` is still empty. Nothing is
// escaped, so a name must contain neither ',' nor '='.
void add(std::string& out, std::string_view name, unsigned value) {
  if (!out.empty()) out += ',';
  out += name;
  out += '=';
  out += std::to_string(value);
}

}  // namespace

std::string key_table_text() {
  std::string out;
  for (const NamedKey& key : kNamedKeys) add(out, key.code, key.usage);
  // HID numbers the letters without gaps, so the offset from A serves both the name and the usage:
  // i = 2 gives "KeyC" with the usage kA + 2. The bound is inclusive, or Z would be left out.
  for (unsigned i = 0; i <= hid::kZ - hid::kA; ++i) {
    // The std::string is needed: a bare literal plus a char would move the pointer instead of
    // joining text.
    add(out, std::string("Key") + static_cast<char>('A' + i), hid::kA + i);
  }
  // These names count from 1 and the usages from k1 and kKeypad1, hence the - 1: i = 9 gives k1 +
  // 8.
  for (unsigned i = 1; i <= 9; ++i) {
    add(out, "Digit" + std::to_string(i), hid::k1 + i - 1);
    add(out, "Numpad" + std::to_string(i), hid::kKeypad1 + i - 1);
  }
  // HID places 0 after 9, not before 1, so the loop's formula would give i = 0 the usage of Z. The
  // keypad's 0 is already in kNamedKeys.
  add(out, "Digit0", hid::k0);
  for (unsigned i = 1; i <= 12; ++i) add(out, "F" + std::to_string(i), hid::kF1 + i - 1);
  for (const NamedBit& bit : kModifierBits) {
    // The prefix lets the reader of the table tell modifier bits from key usages, since both are
    // plain numbers in the same list.
    add(out, "mod." + std::string(bit.name), bit.bit);
  }
  return out;
}

}  // namespace platform::web
