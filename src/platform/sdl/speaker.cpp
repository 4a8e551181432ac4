// Square tones for the bell and the refused-key beep, played through SDL's audio device.
#include "platform/sdl/speaker.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "platform/null_device.hpp"

namespace platform::sdl {
namespace {

// A quarter of full scale: as loud as a speaker beep should be next to other programs.
constexpr double kAmplitude = 8192.0;
constexpr int kWantedRate = 48'000;

// Sound libraries that find no device tell standard error about it at length, through C's
// stderr; the program says so itself, in one line. Only C's stderr is pointed at the null
// device meanwhile, never the descriptor: the program's own messages go through std::cerr,
// which keeps the stream it was made with, and so reach standard error from whichever thread
// writes them while the device is looked for (the window looks for it beside the game, whose
// recording may fail to be written then).
#if defined(_WIN32)
// Windows' sound drivers say nothing on standard error (and C's stderr cannot be pointed
// elsewhere there): nothing to quiet.
class QuietStandardError {};
#else
class QuietStandardError {
 public:
  QuietStandardError() : saved_(stderr) {
    std::fflush(saved_);
    const int null = open_null_device();
    null_ = null >= 0 ? fdopen(null, "w") : nullptr;
    if (null_ == nullptr && null >= 0) close(null);
    if (null_ != nullptr) stderr = null_;
  }
  ~QuietStandardError() {
    if (null_ == nullptr) return;
    stderr = saved_;
    std::fclose(null_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  std::FILE* saved_;
  std::FILE* null_ = nullptr;
};
#endif

// What SDL tried before it gave up: the audio drivers it goes through in its order up to the
// one it settled on (all of them when none would start), or the one SDL_AUDIODRIVER names.
// Those that only run when asked for by name (disk, dummy) are not tried on their own.
std::string drivers_tried(const char* settled_on) {
  if (const char* chosen = SDL_getenv("SDL_AUDIODRIVER"); chosen != nullptr && *chosen != '\0') {
    return chosen;
  }
  std::string tried;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string_view name = SDL_GetAudioDriver(i);
    if (name == "disk" || name == "dummy") continue;
    if (!tried.empty()) tried += ", ";
    tried += name;
    if (settled_on != nullptr && name == settled_on) break;
  }
  return tried;
}

}  // namespace

void ToneGenerator::request(const Tone& tone) {
  Slot& slot = &tone == &kRefusedKeyTone ? refused_ : bell_;
  slot.requested.fetch_add(1);
}

std::uint64_t ToneGenerator::requested(const Tone& tone) const {
  return (&tone == &kRefusedKeyTone ? refused_ : bell_).requested.load();
}

void ToneGenerator::forget_requests() {
  bell_.seen = bell_.requested.load();
  refused_.seen = refused_.requested.load();
}

void ToneGenerator::fill(std::int16_t* samples, std::size_t count) {
  const auto absorb = [](Slot& slot) { slot.seen = slot.requested.load(); };
  const auto wanted = [](Slot& slot) { return slot.requested.load() != slot.seen; };
  // Said after the samples: quiet once a fill ends with nothing sounding or due.
  quiet_.store(false);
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
        quiet_.store(true);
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

std::unique_ptr<Speaker> Speaker::open(std::string& problem, std::chrono::milliseconds keep_open) {
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem = "no sound device (tried " + drivers_tried(nullptr) + "): " + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<Speaker> speaker(new Speaker(keep_open));
  if (std::string failure = speaker->open_device(); !failure.empty()) {
    problem =
        "no sound device (tried " + drivers_tried(SDL_GetCurrentAudioDriver()) + "): " + failure;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  speaker->keeper_ = std::thread([raw = speaker.get()] { raw->keep(); });
  return speaker;
}

std::string Speaker::open_device() {
  SDL_AudioSpec wanted{};
  // The first time at the device's own rate; after that at the generator's, which SDL converts
  // to the device's if need be.
  wanted.freq = generator_ ? generator_->sample_rate() : kWantedRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;  // about 10 ms: a beep starts without a noticeable delay
  wanted.callback = [](void* user, Uint8* stream, int bytes) {
    static_cast<Speaker*>(user)->generator_->fill(reinterpret_cast<std::int16_t*>(stream),
                                                  static_cast<std::size_t>(bytes) / 2);
  };
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &wanted, &obtained, generator_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) return SDL_GetError();
  // The device opens paused, so its callback does not run before the generator exists.
  if (!generator_) {
    generator_ = std::make_unique<ToneGenerator>(obtained.freq);
    sample_rate_ = obtained.freq;
  }
  device_ = device;
  device_open_.store(true);
  openings_.fetch_add(1);
  SDL_PauseAudioDevice(device, 0);
  return {};
}

void Speaker::close_device() {
  // Joins SDL's audio thread: no fill runs from here until the device opens again.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  device_open_.store(false);
}

void Speaker::request(const Tone& tone) {
  generator_->request(tone);
  {
    std::lock_guard guard(lock_);
    asked_ = true;
  }
  wake_.notify_one();
}

void Speaker::keep() {
  std::unique_lock lock(lock_);
  while (!stopping_) {
    if (device_ == 0) {
      // The other threads change both under the lock, which cppcheck does not see.
      // cppcheck-suppress knownConditionTrueFalse
      while (!stopping_ && !asked_) wake_.wait(lock);
      if (!asked_) break;  // stopping
      asked_ = false;
      lock.unlock();
      if (!open_device().empty()) {
        // The device is gone: what was asked for is not played later, at a random moment.
        generator_->forget_requests();
      }
      lock.lock();
      continue;
    }
    asked_ = false;
    const bool quiet_before = generator_->quiet();
    const bool woken = wake_.wait_for(lock, keep_open_, [this] { return stopping_ || asked_; });
    // Closed only after a whole keep_open of silence, without a request; a request that comes
    // while it closes opens it again.
    if (woken || !quiet_before || !generator_->quiet()) continue;
    lock.unlock();
    close_device();
    lock.lock();
  }
  lock.unlock();
  if (device_ != 0) close_device();
  // What SDL kept for this thread (its error text).
  SDL_TLSCleanup();
}

Speaker::~Speaker() {
  if (keeper_.joinable()) {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    keeper_.join();
  } else if (device_ != 0) {
    close_device();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::sdl
