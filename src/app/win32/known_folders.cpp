// The user's folders on Windows from the environment or SHGetKnownFolderPath.
#include "app/win32/known_folders.hpp"

#include <cstdlib>

namespace app {
namespace {

bool absolute(const std::wstring& path) {
  // "C:data" fails on its third character and "\data" on its second: both still hang on a current
  // directory or drive.
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
          (path[1] == L'\\' || path[1] == L'/'));
}

}  // namespace

std::wstring user_folder(const wchar_t* variable, REFKNOWNFOLDERID id) {
  // A relative or empty value counts as unset and falls through to the known folder.
  if (const wchar_t* set = _wgetenv(variable); set != nullptr && absolute(set)) return set;
  wchar_t* known = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &known) == S_OK) folder = known;
  // Freed whether the call succeeded or not; a null pointer is ignored.
  CoTaskMemFree(known);
  return absolute(folder) ? folder : std::wstring();
}

}  // namespace app
