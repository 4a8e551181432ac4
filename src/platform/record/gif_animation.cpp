// The animated GIF of a replay, through giflib.
#include "platform/record/gif_animation.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/changed_rectangle.hpp"
#include "platform/palette.hpp"
#include "platform/timer_ticks.hpp"

namespace platform::record {
namespace {

// The 16 colours, then one more that marks a pixel as unchanged (transparent): a GIF palette
// has a power of two entries, so 32.
constexpr int kPaletteSize = 32;
constexpr int kUnchanged = 16;
// A timer tick, rounded down: pictures closer together than this are one frame.
constexpr std::int64_t kTickUs = kMicrosecondsPerDay / kTicksPerDay;

int centiseconds(std::int64_t us) { return static_cast<int>((us + 5000) / 10000); }

int write_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::ostream*>(gif->UserData);
  out->write(reinterpret_cast<const char*>(bytes), length);
  return out->good() ? length : 0;
}

}  // namespace

struct GifAnimation::Encoder {
  GifFileType* gif = nullptr;
  std::vector<GifPixelType> row;
};

GifAnimation::GifAnimation(std::ostream& out) : encoder_(std::make_unique<Encoder>()), out_(out) {
  int error = 0;
  encoder_->gif = EGifOpen(&out_, write_bytes, &error);
  if (encoder_->gif == nullptr) {
    fail(error);
    return;
  }
  EGifSetGifVersion(encoder_->gif, true);
  std::array<GifColorType, kPaletteSize> colours{};
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    colours[i] = GifColorType{kPalette[i].r, kPalette[i].g, kPalette[i].b};
  }
  ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
  if (map == nullptr) {
    fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    return;
  }
  const int status = EGifPutScreenDesc(encoder_->gif, kScreenWidth, kScreenHeight, 8, 0, map);
  GifFreeMapObject(map);
  if (status == GIF_ERROR) {
    fail(encoder_->gif->Error);
    return;
  }
  // Looping for ever: the application extension that browsers read for it.
  static const GifByteType kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(encoder_->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(encoder_->gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(encoder_->gif, sizeof kLoop, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(encoder_->gif) == GIF_ERROR) {
    fail(encoder_->gif->Error);
  }
}

GifAnimation::~GifAnimation() {
  if (encoder_->gif != nullptr) {
    int error = 0;
    EGifCloseFile(encoder_->gif, &error);
  }
}

void GifAnimation::fail(int error) {
  if (!problem_.empty()) return;
  const char* text = GifErrorString(error);
  problem_ = text != nullptr ? text : "the GIF could not be written";
}

void GifAnimation::show(const Pixels& screen, std::int64_t at_us) {
  if (!problem_.empty()) return;
  if (has_pending_ && screen == pending_) return;
  if (has_pending_ && at_us - pending_at_us_ >= kTickUs) {
    write_frame(pending_, std::max(1, centiseconds(at_us) - centiseconds(pending_at_us_)));
    pending_at_us_ = at_us;
  } else if (!has_pending_) {
    pending_at_us_ = at_us;
  }
  // Within the tick of the pending picture the later one replaces it: what the tick ends with.
  pending_ = screen;
  has_pending_ = true;
}

void GifAnimation::write_frame(const Pixels& picture, int delay_cs) {
  GifFileType* gif = encoder_->gif;
  // The rectangle that holds every changed pixel; the whole screen for the first frame.
  ScreenRectangle area;
  if (frames_ > 0) {
    // Nothing changed after all (a picture drawn and drawn back within a tick): one pixel.
    area = changed_rectangle(picture, written_).value_or(ScreenRectangle{0, 0, 1, 1});
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = std::min(delay_cs, 65535);
  control.TransparentColor = frames_ > 0 ? kUnchanged : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto length = EGifGCBToExtension(&control, extension);
  const int width = area.width();
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
          GIF_ERROR ||
      EGifPutImageDesc(gif, area.left, area.top, width, area.height(), false, nullptr) ==
          GIF_ERROR) {
    fail(gif->Error);
    return;
  }
  encoder_->row.resize(static_cast<std::size_t>(width));
  for (int y = area.top; y < area.bottom; ++y) {
    const auto offset =
        static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(area.left);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t colour = picture[offset + static_cast<std::size_t>(x)] & 0x0F;
      const bool same = frames_ > 0 && colour == written_[offset + static_cast<std::size_t>(x)];
      encoder_->row[static_cast<std::size_t>(x)] = same ? kUnchanged : colour;
    }
    if (EGifPutLine(gif, encoder_->row.data(), width) == GIF_ERROR) {
      fail(gif->Error);
      return;
    }
  }
  for (int y = area.top; y < area.bottom; ++y) {
    const auto offset =
        static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(area.left);
    std::memcpy(written_.data() + offset, picture.data() + offset, static_cast<std::size_t>(width));
  }
  ++frames_;
}

std::string GifAnimation::finish() {
  if (problem_.empty() && has_pending_) {
    write_frame(pending_, kLastPictureCs);
    has_pending_ = false;
  }
  if (encoder_->gif != nullptr) {
    int error = 0;
    if (EGifCloseFile(encoder_->gif, &error) == GIF_ERROR) fail(error);
    encoder_->gif = nullptr;
  }
  return problem_;
}

}  // namespace platform::record
