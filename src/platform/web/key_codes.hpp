// The page's names of the physical keys (KeyboardEvent.code) with their USB HID usages, and
// the names of the modifier bits: handed to the page's script when the program starts, so the
// script keeps no copy of its own.
#pragma once

#include <string>

namespace platform::web {

// "Code=usage" for every named key, then "mod.name=bit" for every modifier bit,
// comma-separated, the numbers in decimal.
std::string key_table_text();

}  // namespace platform::web
