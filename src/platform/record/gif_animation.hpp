// A replay written out as an animated GIF: the 16 colours as its palette, one frame for each
// picture the player saw (at most one a timer tick), each only the rectangle that changed.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/platform.hpp"
#include "platform/record/playback.hpp"

namespace platform::record {

// How long the last picture stands before the animation starts again, in hundredths of a
// second.
inline constexpr int kLastPictureCs = 300;

class GifAnimation : public Viewer {
 public:
  // Writes the animation to `out` as the pictures come.
  explicit GifAnimation(std::ostream& out);
  ~GifAnimation() override;
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  void reach(std::int64_t) override {}
  void show(const Pixels& screen, std::int64_t at_us) override;
  // Writes the last picture, which stands for kLastPictureCs, and the end of the file. Empty,
  // or what went wrong.
  std::string finish();
  int frames() const { return frames_; }

 private:
  // Writes `picture`, which stands for `delay_cs`, as what changed since the last frame.
  void write_frame(const Pixels& picture, int delay_cs);
  void fail(int error);

  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  std::ostream& out_;
  Pixels pending_{};  // the picture that is not written yet: when the next one comes, its
                      // delay is known
  std::int64_t pending_at_us_ = 0;
  bool has_pending_ = false;
  Pixels written_{};  // what the frames written so far leave on the screen
  int frames_ = 0;
  std::string problem_;
};

}  // namespace platform::record
