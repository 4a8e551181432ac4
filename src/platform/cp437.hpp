// Code page 437 and Unicode, both ways, and the UTF-8 coding of scripts and screen read-backs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The character that byte `byte` shows on the PC screen (0x01-0x1F and 0x7F as their symbols).
char32_t cp437_to_unicode(std::uint8_t byte);
// The code page 437 byte of a character; control characters map to their own codes.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character);

void append_utf8(std::string& out, char32_t character);
// The characters of a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

}  // namespace platform
