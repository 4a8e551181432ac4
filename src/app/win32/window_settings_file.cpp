// Where the remembered window settings are kept on Windows (%APPDATA%\Kiemura\window), and
// reading and writing that file.
#include <windows.h>

#include <ostream>

#include "app/win32/known_folders.hpp"
#include "app/window_settings.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"
#include "platform/win32/wide_text.hpp"

namespace app {
namespace {

// The file is a few lines; a bigger one is not this program's.
constexpr DWORD kMaxFileBytes = 4096;

std::size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }

}  // namespace

std::string remembered_window_path() {
  // %APPDATA% where it is set (as the tests set it), else the user's roaming application data.
  const std::wstring folder = user_folder(L"APPDATA", FOLDERID_RoamingAppData);
  if (folder.empty()) return {};
  return platform::win32::narrow(folder) + "\\Kiemura\\window";
}

std::optional<RememberedWindow> load_remembered(const std::string& path, std::ostream& err) {
  if (path.empty()) return std::nullopt;
  const std::string shown = platform::printable(path);
  if (const std::string left = platform::interrupted_copy(path); !left.empty()) {
    err << "kiemura: " << left << '\n';
  }
  HANDLE file = CreateFileW(platform::win32::wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    err << "kiemura: ignoring the window settings in " << shown << ": "
        << platform::win32::error_text(error) << '\n';
    return std::nullopt;
  }
  std::string problem;
  std::optional<RememberedWindow> window;
  BY_HANDLE_FILE_INFORMATION information{};
  // Read only when it is a regular file: a pipe or a device in its place could keep the start
  // waiting for ever.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    problem = "not a regular file";
  } else {
    std::string text(static_cast<std::size_t>(kMaxFileBytes) + 1, '\0');
    std::size_t got = 0;
    bool read_failed = false;
    while (got < text.size()) {
      DWORD n = 0;
      if (!ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &n, nullptr)) {
        read_failed = true;
        break;
      }
      if (n == 0) break;
      got += n;
    }
    if (read_failed) {
      problem = "cannot read it";
    } else if (got > kMaxFileBytes) {
      problem = "too big for window settings";
    } else {
      text.resize(got);
      window = parse_remembered(text, problem);
    }
  }
  CloseHandle(file);
  if (!window)
    err << "kiemura: ignoring the window settings in " << shown << ": " << problem << '\n';
  return window;
}

std::string save_remembered(const std::string& path, const RememberedWindow& window) {
  if (path.empty()) return "no application data folder to keep the window settings in";
  // Only the program's own folder is made, in an application data folder that is there.
  const std::string directory = path.substr(0, last_separator(path));
  const std::string base = directory.substr(0, last_separator(directory));
  const DWORD attributes = GetFileAttributesW(platform::win32::wide(base).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "there is no directory " + platform::printable(base);
  }
  if (!CreateDirectoryW(platform::win32::wide(directory).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    const DWORD error = GetLastError();
    return "cannot create " + platform::printable(directory) + ": " +
           platform::win32::error_text(error);
  }
  platform::OutputFile file;
  if (std::string problem = file.open(path, platform::Targets::regular_only); !problem.empty()) {
    return problem;
  }
  std::ostream(&file) << format_remembered(window);
  return file.commit();
}

}  // namespace app
