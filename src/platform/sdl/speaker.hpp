// The PC speaker as a sound device: short square tones with soft edges, asked for from any
// thread and played by the audio device's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
  int sample_rate() const { return sample_rate_; }

  void request(const Tone& tone);
  // Writes the next `count` samples (mono, signed 16-bit); silence between tones.
  void fill(std::int16_t* samples, std::size_t count);

  // How many times this tone was asked for, and how many tones have started playing.
  std::uint64_t requested(const Tone& tone) const;
  std::uint64_t tones_started() const { return tones_started_.load(); }
  // Nothing sounds, no rest is due and nothing is asked for, as of the last fill.
  bool quiet() const { return quiet_.load(); }
  // Drops what was asked for and not played; only while nothing fills.
  void forget_requests();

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
  std::atomic<bool> quiet_{true};
  // The tone now sounding (audio thread only).
  const Tone* playing_ = nullptr;
  std::int64_t position_ = 0;
  std::int64_t length_ = 0;
  std::int64_t rest_left_ = 0;  // samples of silence still due after the last tone
};

// The audio device that plays a ToneGenerator. Opening it can fail (no device, a server, a
// muted desktop): then the program goes on in silence.
//
// SDL's audio thread wakes every buffer (about 10 ms) for as long as the device is open, even
// while it is paused, to hand the device silence. So the device is open only while it sounds:
// a thread of the speaker's own sleeps until a tone is asked for, opens the device for it, and
// closes it again after a silence of between one and two `keep_open`.
class Speaker {
 public:
  static constexpr std::chrono::milliseconds kKeepOpen{2000};

  // Opens the default audio device, to find out that there is one, and keeps it open for
  // `keep_open`; nothing, with the reason in `problem`, when there is none.
  static std::unique_ptr<Speaker> open(std::string& problem,
                                       std::chrono::milliseconds keep_open = kKeepOpen);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Any thread; never waits for the device.
  void request(const Tone& tone);
  ToneGenerator& generator() { return *generator_; }
  int sample_rate() const { return sample_rate_; }
  // Whether the device is open now (it closes in silence).
  bool device_open() const { return device_open_.load(); }
  // How many times the device was opened, the first time included.
  std::uint64_t openings() const { return openings_.load(); }

 private:
  explicit Speaker(std::chrono::milliseconds keep_open) : keep_open_(keep_open) {}
  // Opens the device at the generator's rate (the first time: at the device's own); empty, or
  // what went wrong.
  std::string open_device();
  void close_device();
  // The speaker's thread: opens the device for a tone, closes it in silence.
  void keep();

  const std::chrono::milliseconds keep_open_;
  std::uint32_t device_ = 0;  // the speaker's thread only, after open()
  std::atomic<bool> device_open_{false};
  std::atomic<std::uint64_t> openings_{0};
  int sample_rate_ = 0;
  std::unique_ptr<ToneGenerator> generator_;

  std::mutex lock_;
  std::condition_variable wake_;
  bool asked_ = false;     // guarded by lock_: a tone was asked for since the thread looked
  bool stopping_ = false;  // guarded by lock_
  std::thread keeper_;
};

}  // namespace platform::sdl
