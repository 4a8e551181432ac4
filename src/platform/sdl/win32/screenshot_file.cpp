// The Pictures folder on Windows (the known folder) and a screenshot write that never replaces
// a file: the whole picture under a name of its own, then moved to a free name.
#include "platform/sdl/screenshot_file.hpp"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

#include "platform/png.hpp"
#include "platform/printable.hpp"
#include "platform/win32/wide_text.hpp"

namespace platform::sdl {

using platform::win32::error_text;
using platform::win32::narrow;
using platform::win32::wide;

std::string pictures_directory() {
  wchar_t* known = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &known) == S_OK) {
    folder = narrow(known);
  }
  CoTaskMemFree(known);
  return folder;
}

SavedScreenshot save_screenshot(const Pixels& pixels, const std::string& directory,
                                std::time_t when) {
  if (directory.empty()) return {{}, "no Pictures folder for screenshots"};
  // Only the Pictures folder itself is made, in a folder that is there.
  const std::wstring wide_directory = wide(directory);
  if (!CreateDirectoryW(wide_directory.c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    const DWORD error = GetLastError();
    return {{}, "cannot create " + printable(directory) + ": " + error_text(error)};
  }
  const DWORD attributes = GetFileAttributesW(wide_directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {{}, "cannot create " + printable(directory) + ": Not a directory"};
  }
  // A move that does not replace gives the picture its final name only when that name is free,
  // which a plain rename could not promise. Until then, messages name the screenshot by the
  // name it is meant to have.
  const std::string written = directory + "\\." + screenshot_name(when) + ".new";
  if (std::string problem =
          write_png(written, pixels, {}, printable(directory + "\\" + screenshot_name(when)));
      !problem.empty()) {
    return {{}, problem};
  }
  SavedScreenshot saved;
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string path = directory + "\\" + screenshot_name(when, attempt);
    if (MoveFileExW(wide(written).c_str(), wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
      saved.path = path;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      saved.problem = "cannot write " + printable(path) + ": " + error_text(error);
      break;
    }
  }
  if (saved.path.empty() && saved.problem.empty()) {
    saved.problem = "no free name in " + printable(directory);
  }
  if (saved.path.empty()) DeleteFileW(wide(written).c_str());
  return saved;
}

}  // namespace platform::sdl
