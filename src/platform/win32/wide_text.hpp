// UTF-8 text to and from the UTF-16 that Windows' own calls take, and Windows' error codes as
// messages: the program keeps its paths in UTF-8 on every system.
#pragma once

#include <string>

namespace platform::win32 {

// `text` as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring wide(const std::string& text);
// `text` as UTF-8; lone surrogates become U+FFFD.
std::string narrow(const std::wstring& text);

// What the error code of GetLastError() means, in the words the C library uses for the same
// failure where there is one ("No such file or directory", "Permission denied"), else Windows'
// own message.
std::string error_text(unsigned long error_code);
// The errno value that means the same failure; EIO when none does.
int errno_of(unsigned long error_code);

}  // namespace platform::win32
