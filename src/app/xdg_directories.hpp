// The XDG base directories the program keeps its files in.
#pragma once

#include <string>

namespace app {

// $VARIABLE when it is an absolute path (a relative or empty one is not to be used), else
// $HOME/`under_home`; empty when there is neither.
std::string xdg_directory(const char* variable, const char* under_home);

}  // namespace app
