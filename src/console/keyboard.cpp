// Key strings from the BIOS type-ahead buffer, the wait for a key press and the normal end.
#include "console/console.hpp"
#include "console/display.hpp"
#include "console/idle.hpp"
#include "console/input.hpp"
#include "console/screen_write.hpp"

namespace console {

KeyString key_string(platform::KeyPair pair) {
  // The enhanced read marks the separate cursor keys with E0h (F0h on some keyboards).
  const bool extended =
      pair.character == 0 || ((pair.character == 0xE0 || pair.character == 0xF0) && pair.scan != 0);
  if (extended) return KeyString{'\0', static_cast<char>(pair.scan)};
  return KeyString(1, static_cast<char>(pair.character));
}

KeyString poll_key() {
  before_read(ReadKind::key);
  const auto pair = machine().take_key();
  if (!pair) {
    after_read(ReadKind::key, 0);
    return {};
  }
  end_run();
  return key_string(*pair);
}

KeyString upper_case(std::string_view text) {
  KeyString result(text);
  for (char& byte : result) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
  }
  return result;
}

namespace {

std::uint64_t read_key_downs() {
  before_read(ReadKind::key_count);
  const std::uint64_t count = machine().key_downs();
  after_read(ReadKind::key_count, static_cast<std::int64_t>(count));
  return count;
}

}  // namespace

void wait_key() {
  // The key-down count stands in for the waiting mark that the keyboard interrupt clears. The
  // wait begins with its snapshot: a key-down during that read already ends it.
  const std::uint64_t before = machine().key_downs_at_start();
  after_read(ReadKind::key_count, static_cast<std::int64_t>(before));
  while (read_key_downs() == before) {
  }
}

void end_program() {
  {
    ScreenWrite write;
    DisplayState& screen = display();
    screen.pixels.fill(0);
    screen.mode = Mode::text;
    screen.cursor_row = 1;
    screen.cursor_col = 1;
  }
  machine().restore_screen();
  throw platform::ProgramExit{0};
}

}  // namespace console
