// Escaping control bytes and broken UTF-8 for messages.
#include "platform/printable.hpp"

#include <cstdint>

namespace platform {
namespace {

// \xHH with upper-case digits. Written out by hand: printf would bring its floating-point
// formatting into the browser build.
void append_escape(std::string& out, unsigned char byte) {
  constexpr const char* kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// The length of the well-formed UTF-8 character at the start of `text`, and its code point;
// 0 when it is not one.
std::size_t utf8_character(std::string_view text, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1FU, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0FU, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07U, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0U) != 0x80U) return 0;
    code = code << 6 | (next & 0x3FU);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text, std::size_t max_characters) {
  std::string out;
  std::size_t characters = 0;
  while (!text.empty()) {
    if (characters == max_characters) return out + "...";
    ++characters;
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        append_escape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      text.remove_prefix(1);
      continue;
    }
    char32_t code = 0;
    const std::size_t length = utf8_character(text, code);
    if (length == 0) {
      append_escape(out, byte);
      text.remove_prefix(1);
    } else if (code < 0xA0) {
      // The C1 controls, U+0080 to U+009F: a UTF-8 terminal obeys them too.
      for (std::size_t i = 0; i < length; ++i)
        append_escape(out, static_cast<unsigned char>(text[i]));
      text.remove_prefix(length);
    } else {
      out += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace platform
