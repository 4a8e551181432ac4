// Text from outside the program (a path, a line of a file) made safe to show in a message on a
// terminal: control characters, C1 controls and bytes that are not UTF-8 become \xNN.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` with every byte that a terminal could take for a control written as \xNN; at most
// `max_characters` characters of it, with "..." after a text that was cut.
std::string printable(std::string_view text, std::size_t max_characters = 200);

}  // namespace platform
