// Conversions between UTF-8 and UTF-16, and messages for Windows' error codes.
#include "platform/win32/wide_text.hpp"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace platform::win32 {

std::wstring wide(const std::string& text) {
  // The conversion call treats a zero size as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With no output buffer the call only returns the number of UTF-16 units needed. As the size is
  // explicit, no terminator is counted: the two bytes of "é" give a length of 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
  return result;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Measures first, as wide() does. The last two arguments must stay null, because CP_UTF8 accepts
  // no default character.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

int errno_of(unsigned long error_code) {
  switch (error_code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      // error_text() takes EIO as "no match" and then asks Windows for the message, so a case
      // returning EIO would change nothing there.
      return EIO;
  }
}

std::string error_text(unsigned long error_code) {
  // Tested first, since errno_of() has no case for these two codes and Windows' own wording would
  // be used.
  if (error_code == ERROR_SHARING_VIOLATION || error_code == ERROR_LOCK_VIOLATION) {
    return "the file is in use by another program";
  }
  if (const int number = errno_of(error_code); number != EIO) return std::strerror(number);
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `message`, hence
  // the cast. IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are
  // passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error_code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // Copied before LocalFree() releases the buffer. On failure `message` is still null, which
  // LocalFree() accepts.
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  LocalFree(message);
  // Windows ends its messages with a full stop and a line break; messages here end bare.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  // Reached when Windows has no text for the code, so the number is still reported.
  if (text.empty()) return "Windows error " + std::to_string(error_code);
  return narrow(text);
}

}  // namespace platform::win32
