// The platform of the browser build: video memory shown on the page's canvas, key-downs from
// the page through the shared key translation, the local time of day from the page's clock,
// and the speaker as Web Audio. The page runs on the program's one thread: the program gives
// it the thread whenever it idles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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
  // The program is done: the page keeps the last picture it showed, under "Play again".
  void restore_screen() override { picture_kept_ = true; }
  std::optional<KeyPair> take_key() override;
  void discard_keys() override;
  std::uint64_t key_downs() override;
  std::int64_t time_of_day_us() override;
  void idle(std::optional<std::int64_t> wake_at_us) override;
  void bell() override;
  // Beside the picture and in the page's title: what is being watched.
  void set_title(const std::string& title) override;

  // Puts the screen on the canvas if it changed since it was last shown: only the rectangle
  // that differs from the picture shown.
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
  bool picture_kept_ = false;
  // The screen as last shown, and as RGBA bytes for the page; `shown_` holds nothing yet
  // until the first picture.
  Pixels shown_{};
  bool nothing_shown_ = true;
  std::array<std::uint8_t, std::size_t{kScreenWidth} * kScreenHeight * 4> rgba_{};

  TypeAhead type_ahead_;
  std::uint64_t key_downs_ = 0;
  // Key-downs and texts taken from the page, and the count as the last read saw it.
  ReadArrivals arrivals_;
  double last_yield_ms_ = 0;
};

}  // namespace platform::web
