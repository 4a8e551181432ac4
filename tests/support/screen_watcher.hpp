// Test helper: a platform between the game and the platform below that passes the game's calls
// on unchanged and lets a test look at the screen before each read, for tests that watch (or
// play) a game as it runs.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace testing_support {

class ScreenWatcher : public platform::Platform {
 public:
  // With `changed_at_start`, the screen counts as changed before its first write.
  explicit ScreenWatcher(platform::Platform& inner, bool changed_at_start = false)
      : inner_(inner), changed_(changed_at_start) {}

  void attach_screen(const platform::Pixels& pixels) override {
    screen_ = &pixels;
    inner_.attach_screen(pixels);
  }
  void begin_screen_write() override { inner_.begin_screen_write(); }
  void end_screen_write() override {
    changed_ = true;
    inner_.end_screen_write();
  }
  void restore_screen() override { inner_.restore_screen(); }
  std::optional<platform::KeyPair> take_key() override {
    before_read();
    return inner_.take_key();
  }
  void discard_keys() override { inner_.discard_keys(); }
  std::uint64_t key_downs() override {
    before_read();
    return inner_.key_downs();
  }
  std::uint64_t key_downs_at_start() override {
    before_read();
    return inner_.key_downs_at_start();
  }
  std::int64_t time_of_day_us() override {
    before_read();
    return inner_.time_of_day_us();
  }
  void idle(std::optional<std::int64_t> wake_at_us) override { inner_.idle(wake_at_us); }
  void bell() override { inner_.bell(); }

 protected:
  // Called before each read is passed on.
  virtual void before_read() = 0;

  // The screen, when it has been attached and has changed since the last call; null otherwise.
  const platform::Pixels* changed_screen() {
    if (!changed_ || screen_ == nullptr) return nullptr;
    changed_ = false;
    return screen_;
  }

  platform::Platform& inner() { return inner_; }

 private:
  platform::Platform& inner_;
  const platform::Pixels* screen_ = nullptr;
  bool changed_;
};

}  // namespace testing_support
