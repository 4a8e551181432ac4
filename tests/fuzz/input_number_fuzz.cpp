// input_number on the screen over arbitrary keys, from an arbitrary start cell and with a prompt
// of arbitrary length: no crash, no access outside the screen, the text cursor always on the
// grid, and an accepted line's value stored.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/input.hpp"

namespace {

struct KeysRanOut {};

// A machine whose keyboard holds the fuzzer's bytes, two to a BIOS pair.
class FuzzMachine : public platform::Platform {
 public:
  FuzzMachine(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void attach_screen(const platform::Pixels&) override {}
  std::optional<platform::KeyPair> take_key() override {
    if (next_ + 2 > size_) throw KeysRanOut{};
    const platform::KeyPair pair{data_[next_], data_[next_ + 1]};
    next_ += 2;
    return pair;
  }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return next_; }
  std::int64_t time_of_day_us() override { return 0; }
  void bell() override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  FuzzMachine machine(data + 3, size - 3);
  console::start(machine);
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  console::locate(static_cast<std::int16_t>(1 + data[0] % 60),
                  static_cast<std::int16_t>(1 + data[1] % 80));
  console::set_color(static_cast<std::int16_t>(data[2] % 16));
  const std::string prompt(data[2] / 16 * 11u, '>');
  float value = NAN;
  try {
    console::input_number(prompt, value);
    if (!std::isfinite(value)) std::abort();
  } catch (const KeysRanOut&) {
  } catch (const platform::ProgramExit& end) {
    if (end.status != 0) std::abort();
    return 0;
  }
  const console::DisplayState& screen = console::display();
  if (screen.cursor_row < 1 || screen.cursor_row > screen.rows) std::abort();
  if (screen.cursor_col < 1 || screen.cursor_col > screen.columns + 1) std::abort();
  return 0;
}
