// The platform of the browser build: video memory shown on the page's canvas, key-downs from
// the page through the shared key translation, the local time of day from the page's clock,
// and the speaker as Web Audio. The page runs on the program's one thread: the program gives
// it the thread whenever it idles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/platform.hpp"
#include "platform/read_arrivals.hpp"
#include "platform/type_ahead.hpp"

namespace platform::web {

struct PageKey;

class WebPlatform : public Platform {
 public:
  void attach_screen(const Pixels& pixels) override;
  void begin_screen_write() override { ++writes_open_; }
  void end_screen_write() override;
  std::optional<KeyPair> take_key() override;
  void discard_keys() override;
  std::uint64_t key_downs() override;
  std::int64_t time_of_day_us() override;
  void idle(std::optional<std::int64_t> wake_at_us) override;
  void bell() override;

  // Puts the screen on the canvas if it changed since it was last shown.
  void show_if_changed();

 private:
  // Every read takes in what the page holds, and gives the browser the thread when the program
  // has kept it for too long without idling.
  void before_read();
  void take_page_keys();
  void add_key(const PageKey& key);
  void push(KeyPair pair);

  const Pixels* screen_ = nullptr;
  bool changed_ = false;
  int writes_open_ = 0;
  std::array<std::uint8_t, std::size_t{kScreenWidth} * kScreenHeight * 4> rgba_{};

  TypeAhead type_ahead_;
  std::uint64_t key_downs_ = 0;
  // Key-downs and texts taken from the page, and the count as the last read saw it.
  ReadArrivals arrivals_;
  double last_yield_ms_ = 0;
};

}  // namespace platform::web
