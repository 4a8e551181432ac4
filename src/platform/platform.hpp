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
// platform being told to stop: a closed window, SIGINT, SIGTERM, SIGHUP). The status is the
// exit status.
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

  // The reads: take_key, key_downs, key_downs_at_start and time_of_day_us. Each returns at once.

  // Takes the oldest pair out of the type-ahead buffer; nothing when it is empty.
  virtual std::optional<KeyPair> take_key() = 0;
  // Empties the type-ahead buffer.
  virtual void discard_keys() = 0;
  // How many key-downs have happened since the start: every key counts, modifiers and lock keys
  // included, releases not. A wait for a key press watches this number change.
  virtual std::uint64_t key_downs() = 0;
  // The same count as it stood when this read began, for the start of a wait for a key press:
  // a key-down that arrives while the read itself takes time counts as after it.
  virtual std::uint64_t key_downs_at_start() { return key_downs(); }

  // Local time of day, 0 to kMicrosecondsPerDay - 1.
  virtual std::int64_t time_of_day_us() = 0;

  // Not a read: the console calls it between two reads when the next read's answer cannot
  // differ from the last one until something arrives. The platform may let the thread sleep
  // here until a key-down or a key pair arrives, a stop is requested, or the time of day
  // reaches `wake_at_us` (1 to kMicrosecondsPerDay, the latter being the next midnight; none:
  // no time limit). It returns at once when one of these has happened since the last read,
  // and it may return early. Virtual time may move on here, to just before the moment the
  // next read's answer can change. The default returns at once: the caller then polls
  // without pause.
  virtual void idle(std::optional<std::int64_t> wake_at_us) { (void)wake_at_us; }

  // Sounds the console's bell without blocking the game.
  virtual void bell() = 0;

  // Not for the game: a line about the run for whoever looks at it (watching a recording),
  // in the window's title bar or beside the page's picture. The default shows it nowhere.
  virtual void set_title(const std::string& title) { (void)title; }
};

}  // namespace platform
