// Test helper: a game played headless by a script and recorded as the window records it, with
// the screens the player saw, read by read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace testing_support {

struct RecordedGame {
  std::string recording;  // the text of the recording
  // Each screen the game's reads saw, in order, by the first read that saw it.
  struct Screen {
    std::uint64_t read = 0;
    std::uint32_t crc = 0;  // of the 640x480 colour numbers
  };
  std::vector<Screen> screens;
  std::map<std::uint32_t, platform::Pixels> pixels;  // of each screen, when kept
};

// Runs the whole program on `script` headless, through the recorder. With `keep_pixels`, the
// pixels of every screen are kept as well.
RecordedGame record_game(const std::string& script, bool keep_pixels = false);

// A script that plays a game at `speed` for about `seconds` seconds of play, steering round a
// square, then ends it with Esc and leaves with a key after the game is over.
std::string steered_game_script(int speed, double seconds);

}  // namespace testing_support
