// Preparing the process on Windows: standard streams for a program without a console of its
// own, binary standard streams, and the command line as UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/process_start.hpp"
#include "platform/win32/wide_text.hpp"

namespace app {
namespace {

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The program is built as a windowed one, so that a double click opens no console window. Run
// from a console, it has none of its own either: it takes that of the command prompt that
// started it for the streams that were not redirected, so that --help, --version and a
// script's output still show there. Streams that are still missing then get the null device,
// as on other systems, so that no file opened later takes their place.
void give_every_standard_stream_a_handle() {
  bool missing = false;
  for (const DWORD which : kStandardHandles) missing = missing || !usable(GetStdHandle(which));
  if (!missing) return;
  const bool console = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (usable(GetStdHandle(kStandardHandles[fd])) &&
        _get_osfhandle(fd) != static_cast<intptr_t>(-2) && _get_osfhandle(fd) != -1) {
      continue;
    }
    const wchar_t* device = !console ? L"NUL" : fd == 0 ? L"CONIN$" : L"CONOUT$";
    HANDLE handle =
        CreateFileW(device, fd == 0 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!usable(handle)) continue;
    SetStdHandle(kStandardHandles[fd], handle);
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), fd == 0 ? _O_RDONLY : 0);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

// The command line as the system keeps it (UTF-16), in UTF-8: the code page that main() gets
// its arguments in cannot hold every file name.
void take_arguments_in_utf8(int& argc, char**& argv) {
  int count = 0;
  wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide_arguments == nullptr) return;
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(platform::win32::narrow(wide_arguments[i]));
  LocalFree(wide_arguments);
  pointers.clear();
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

}  // namespace

void prepare_process(int& argc, char**& argv) {
  give_every_standard_stream_a_handle();
  // Bytes in and out as they are: a text-mode stream would turn every line end into CR LF and
  // end a script at its first Ctrl+Z.
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  take_arguments_in_utf8(argc, argv);
}

}  // namespace app
