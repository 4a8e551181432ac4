// Square tones for the bell and the refused-key beep, played through SDL's audio device.
#include "platform/sdl/speaker.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace platform::sdl {
namespace {

// A quarter of full scale: as loud as a speaker beep should be next to other programs.
constexpr double kAmplitude = 8192.0;
constexpr int kWantedRate = 48'000;

// Sound libraries that find no device tell standard error about it at length; the program says
// so itself, in one line.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

void ToneGenerator::request(const Tone& tone) {
  Slot& slot = &tone == &kRefusedKeyTone ? refused_ : bell_;
  slot.requested.fetch_add(1);
}

std::uint64_t ToneGenerator::requested(const Tone& tone) const {
  return (&tone == &kRefusedKeyTone ? refused_ : bell_).requested.load();
}

void ToneGenerator::fill(std::int16_t* samples, std::size_t count) {
  const auto absorb = [](Slot& slot) { slot.seen = slot.requested.load(); };
  const auto wanted = [](Slot& slot) { return slot.requested.load() != slot.seen; };
  for (std::size_t i = 0; i < count; ++i) {
    if (playing_ == nullptr && rest_left_ > 0) {
      // Asked for during the rest: it sounds when the rest is over.
      samples[i] = 0;
      --rest_left_;
      continue;
    }
    if (playing_ == nullptr) {
      Slot* next = wanted(bell_) ? &bell_ : wanted(refused_) ? &refused_ : nullptr;
      if (next == nullptr) {
        // Nothing asked for: the rest of the buffer stays silent.
        for (; i < count; ++i) samples[i] = 0;
        return;
      }
      playing_ = next->tone;
      position_ = 0;
      length_ = std::llround(playing_->seconds * sample_rate_);
      tones_started_.fetch_add(1);
    }
    // Whatever was asked for while a tone sounds is part of that tone.
    absorb(bell_);
    absorb(refused_);

    const double t = static_cast<double>(position_);
    const double fade = playing_->fade_seconds * sample_rate_;
    const double from_edge = std::min(t, static_cast<double>(length_ - 1) - t);
    const double envelope =
        from_edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * from_edge / fade);
    const double cycles = t * playing_->frequency_hz / sample_rate_;
    const double level = cycles - std::floor(cycles) < 0.5 ? 1.0 : -1.0;
    samples[i] = static_cast<std::int16_t>(std::lround(kAmplitude * envelope * level));
    if (++position_ >= length_) {
      playing_ = nullptr;
      rest_left_ = std::llround(kRestSeconds * sample_rate_);
    }
  }
}

std::unique_ptr<Speaker> Speaker::open(std::string& problem) {
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<Speaker> speaker(new Speaker);
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;  // about 10 ms: a beep starts without a noticeable delay
  wanted.callback = [](void* user, Uint8* stream, int bytes) {
    static_cast<Speaker*>(user)->generator_->fill(reinterpret_cast<std::int16_t*>(stream),
                                                  static_cast<std::size_t>(bytes) / 2);
  };
  wanted.userdata = speaker.get();
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    problem = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // The device opens paused, so its callback does not run before the generator exists.
  speaker->generator_ = std::make_unique<ToneGenerator>(obtained.freq);
  speaker->device_ = device;
  speaker->sample_rate_ = obtained.freq;
  SDL_PauseAudioDevice(device, 0);
  return speaker;
}

Speaker::~Speaker() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

}  // namespace platform::sdl
