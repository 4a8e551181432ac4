// The machine under the console services: video memory out, BIOS key pairs in, the time of
// day, the bell and the end of the run. It moves bytes and time and owns no DOS behaviour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// Video memory: one colour number (0-15) per pixel, row by row from the top left.
using Pixels = std::array<std::uint8_t, std::size_t{kScreenWidth} * kScreenHeight>;

// One word of the BIOS type-ahead buffer: the character in the low byte, the scan code in the
// high byte.
struct KeyPair {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

// Microseconds in one day; time_of_day_us() stays below it.
inline constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;

// Thrown through the game to the entry point when the run ends normally (`end_program`, or the
// platform being told to stop: a closed window, SIGINT, SIGTERM). The status is the exit status.
struct ProgramExit {
  int status = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Where the console keeps video memory; called once before anything is drawn.
  virtual void attach_screen(const Pixels& pixels) = 0;
  // The console brackets every change of the pixels with these two calls, so that a platform
  // that shows the screen from another thread never shows half an operation.
  virtual void begin_screen_write() {}
  virtual void end_screen_write() {}
  // The program is done with the graphics screen: give the desktop its own display back.
  virtual void restore_screen() {}

  // Takes the oldest pair out of the type-ahead buffer; nothing when it is empty.
  virtual std::optional<KeyPair> take_key() = 0;
  // Empties the type-ahead buffer.
  virtual void discard_keys() = 0;
  // How many key-downs have happened since the start: every key counts, modifiers and lock keys
  // included, releases not. A wait for a key press watches this number change.
  virtual std::uint64_t key_downs() = 0;

  // Local time of day, 0 to kMicrosecondsPerDay - 1.
  virtual std::int64_t time_of_day_us() = 0;

  // Sounds the console's bell without blocking the game.
  virtual void bell() = 0;
};

}  // namespace platform
