// The browser build's platform over the page's JavaScript library.
#include "platform/web/web_platform.hpp"

#include <emscripten.h>

#include <cmath>
#include <string_view>

#include "platform/changed_rectangle.hpp"
#include "platform/key_translation.hpp"
#include "platform/palette.hpp"
#include "platform/tones.hpp"
#include "platform/web/page.hpp"
#include "platform/web/page_sleep.hpp"

namespace platform::web {
namespace {

// The longest the program keeps the thread without idling before a read hands it to the
// browser for a moment anyway, so that the page stays responsive and shows its picture. A
// yield costs about 4 ms, so this stays rare.
constexpr double kLongestRunMs = 100.0;

void play(const Tone& tone) {
  kiemura_page_tone(tone.frequency_hz, tone.seconds, tone.fade_seconds, kRestSeconds);
}

}  // namespace

void WebPlatform::attach_screen(const Pixels& pixels) {
  screen_ = &pixels;
  changed_ = true;
}

void WebPlatform::end_screen_write() {
  --writes_open_;
  changed_ = true;
}

std::optional<KeyPair> WebPlatform::take_key() {
  before_read();
  return type_ahead_.pop();
}

void WebPlatform::discard_keys() {
  before_read();
  type_ahead_.clear();
}

std::uint64_t WebPlatform::key_downs() {
  before_read();
  return key_downs_;
}

std::int64_t WebPlatform::time_of_day_us() {
  before_read();
  const double ms = kiemura_page_time_of_day_ms();
  const auto us = static_cast<std::int64_t>(std::floor(ms * 1000.0));
  return us < 0 ? 0 : us < kMicrosecondsPerDay ? us : kMicrosecondsPerDay - 1;
}

void WebPlatform::idle(std::optional<std::int64_t> wake_at_us) {
  take_page_keys();
  // Something arrived since the last read: its answer may differ already.
  if (arrivals_.since_read()) return;
  const double now_ms = kiemura_page_time_of_day_ms();
  const auto now_us = static_cast<std::int64_t>(std::floor(now_ms * 1000.0));
  const std::int64_t sleep_ms = page_sleep_ms(wake_at_us, now_us);
  if (sleep_ms == 0) return;
  show_if_changed();
  kiemura_page_sleep(static_cast<double>(sleep_ms));
  last_yield_ms_ = emscripten_get_now();
}

void WebPlatform::bell() { play(kBellTone); }

void WebPlatform::set_title(const std::string& title) { kiemura_page_title(title.c_str()); }

void WebPlatform::show_if_changed() {
  if (!changed_ || writes_open_ != 0 || screen_ == nullptr || picture_kept_) return;
  changed_ = false;
  // The whole screen the first time, then the rectangle that differs from the picture shown.
  const std::optional<ScreenRectangle> changed =
      nothing_shown_ ? ScreenRectangle{} : changed_rectangle(*screen_, shown_);
  if (!changed) return;
  const auto [left, top, right, bottom] = *changed;
  for (int y = top; y < bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kScreenWidth;
    for (int x = left; x < right; ++x) {
      const std::size_t at = row + static_cast<std::size_t>(x);
      const std::uint8_t colour = (*screen_)[at];
      const Rgb& rgb = kPalette[colour & 0x0F];
      rgba_[at * 4] = rgb.r;
      rgba_[at * 4 + 1] = rgb.g;
      rgba_[at * 4 + 2] = rgb.b;
      rgba_[at * 4 + 3] = 0xFF;
      shown_[at] = colour;
    }
  }
  nothing_shown_ = false;
  kiemura_page_show(rgba_.data(), left, top, right, bottom);
}

void WebPlatform::before_read() {
  if (writes_open_ == 0 && emscripten_get_now() - last_yield_ms_ > kLongestRunMs) {
    show_if_changed();
    kiemura_page_sleep(0);
    last_yield_ms_ = emscripten_get_now();
  }
  take_page_keys();
  arrivals_.start_read();
}

void WebPlatform::take_page_keys() {
  PageKey key{};
  while (kiemura_page_take_key(&key) != 0) add_key(key);
}

// A key-down's pairs go into the buffer (the BIOS's beep for each refused one), then the
// key-down is counted, as the window does it.
void WebPlatform::add_key(const PageKey& key) {
  arrivals_.note();
  const std::string_view text(key.text);
  if (key.kind == kTextEvent) {
    for (const KeyPair pair : text_pairs(text)) push(pair);
    return;
  }
  const KeyDown down{static_cast<std::uint16_t>(key.usage), static_cast<char32_t>(key.layout_key),
                     static_cast<Modifiers>(key.modifiers), text};
  for (const KeyPair pair : key_down_pairs(down)) push(pair);
  ++key_downs_;
}

void WebPlatform::push(KeyPair pair) {
  if (!type_ahead_.push(pair)) play(kRefusedKeyTone);
}

}  // namespace platform::web
