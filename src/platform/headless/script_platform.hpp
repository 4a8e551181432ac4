// The headless platform: no window and no sound device, a virtual clock, and a script that
// types keys, lets time pass and looks at the screen.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/type_ahead.hpp"
#include "platform/whole_file.hpp"

namespace platform::headless {

// A line of the script could not be carried out. The run ends with status 2.
struct ScriptError {
  int line = 0;
  std::string message;
};

// The script ended while the program was still running. The run ends with status 0.
struct ScriptEnded {};

// One key-down of the script: the pair it puts into the buffer, if any.
struct ScriptKey {
  std::optional<KeyPair> pair;
};

// The key-down of a key name of the `key` command; nothing for an unknown name.
std::optional<ScriptKey> parse_key_name(const std::string& name);
// The key-downs that type a text given in UTF-8; nothing when a character is outside
// code page 437 or the text is not UTF-8.
std::optional<std::vector<ScriptKey>> keys_for_text(const std::string& text);

class ScriptPlatform : public Platform {
 public:
  // Reads the script from `script`; events go to `events`.
  ScriptPlatform(std::istream& script, std::ostream& events);

  void attach_screen(const Pixels& pixels) override { screen_ = &pixels; }
  std::optional<KeyPair> take_key() override;
  void discard_keys() override { type_ahead_.clear(); }
  std::uint64_t key_downs() override;
  // The count before this read's millisecond: a key typed in it comes after the snapshot.
  std::uint64_t key_downs_at_start() override;
  std::int64_t time_of_day_us() override;
  void bell() override;
  // Skips the reads that would each cost a millisecond and find nothing new: the clock moves
  // on to just before the next script line is due or the time of day reaches `wake_at_us`.
  void idle(std::optional<std::int64_t> wake_at_us) override;

  // Virtual milliseconds since the start.
  std::int64_t now_ms() const { return now_ms_; }
  // Writes an event line "WHAT T" with the virtual time.
  void report(const std::string& what);
  // The script's own file, which no `shot` may replace.
  void read_from(InputFile script_file) { inputs_ = {std::move(script_file)}; }

 private:
  // One console read: virtual time moves on by a millisecond, then every script line that is
  // due by now is carried out.
  void tick();
  void run_due_lines();
  void run_line(const std::string& line);
  void deliver(const std::vector<ScriptKey>& keys);
  [[noreturn]] void error(const std::string& message) const;
  std::string time_text() const;

  std::istream& script_;
  std::ostream& events_;
  const Pixels* screen_ = nullptr;
  std::vector<InputFile> inputs_;
  TypeAhead type_ahead_;
  std::uint64_t key_downs_ = 0;
  std::int64_t now_ms_ = 0;
  std::int64_t resume_at_ms_ = 0;
  std::int64_t start_of_day_ms_ = 12LL * 3600 * 1000;
  int line_number_ = 0;
  bool any_command_ = false;
};

}  // namespace platform::headless
