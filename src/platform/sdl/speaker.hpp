// The PC speaker as a sound device: short square tones with soft edges, asked for from any
// thread and played by the audio device's own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/tones.hpp"

namespace platform::sdl {

// The tones are the ones every front end plays.
using platform::kBellTone;
using platform::kRefusedKeyTone;
using platform::kRestSeconds;
using platform::Tone;

// Makes the tones. request() may be called from any thread; fill() belongs to the one thread
// that plays the samples. A tone asked for while another is sounding is absorbed by it, and a
// short rest follows every tone, so beeps that come faster than a tone lasts neither pile up
// nor run together into a drone.
class ToneGenerator {
 public:
  explicit ToneGenerator(int sample_rate) : sample_rate_(sample_rate) {}

  void request(const Tone& tone);
  // Writes the next `count` samples (mono, signed 16-bit); silence between tones.
  void fill(std::int16_t* samples, std::size_t count);

  // How many times this tone was asked for, and how many tones have started playing.
  std::uint64_t requested(const Tone& tone) const;
  std::uint64_t tones_started() const { return tones_started_.load(); }

 private:
  // One slot per kind of tone, so that requests are lock-free counters.
  struct Slot {
    const Tone* tone;
    std::atomic<std::uint64_t> requested{0};
    std::uint64_t seen = 0;
  };

  const int sample_rate_;
  Slot bell_{&kBellTone};
  Slot refused_{&kRefusedKeyTone};
  std::atomic<std::uint64_t> tones_started_{0};
  // The tone now sounding (audio thread only).
  const Tone* playing_ = nullptr;
  std::int64_t position_ = 0;
  std::int64_t length_ = 0;
  std::int64_t rest_left_ = 0;  // samples of silence still due after the last tone
};

// The audio device that plays a ToneGenerator. Opening it can fail (no device, a server, a
// muted desktop): then the program goes on in silence.
class Speaker {
 public:
  // Opens the default audio device; nothing, with the reason in `problem`, when there is none.
  static std::unique_ptr<Speaker> open(std::string& problem);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void request(const Tone& tone) { generator_->request(tone); }
  ToneGenerator& generator() { return *generator_; }
  int sample_rate() const { return sample_rate_; }

 private:
  Speaker() = default;
  std::uint32_t device_ = 0;
  int sample_rate_ = 0;
  std::unique_ptr<ToneGenerator> generator_;
};

}  // namespace platform::sdl
