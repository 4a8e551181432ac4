// The user's folders on Windows: the one an environment variable names, else the known folder.
#pragma once

#include <shlobj.h>

#include <string>

namespace app {

// $`variable` when it is an absolute path (C:\..., \\server\...: one that does not depend on
// the working directory), else the known folder `id`; empty when there is neither.
std::wstring user_folder(const wchar_t* variable, REFKNOWNFOLDERID id);

}  // namespace app
