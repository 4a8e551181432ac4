// The bell's tones: their pitch, length and soft edges, no drone from beeps that come too fast,
// and the tones that reach SDL's disk audio driver.
#include "platform/sdl/speaker.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.hpp"
#include "support/waiting.hpp"

namespace {

using platform::sdl::kBellTone;
using platform::sdl::kRefusedKeyTone;
using platform::sdl::ToneGenerator;

constexpr int kRate = 48'000;

// A stretch of sound between silences.
struct Burst {
  std::size_t start = 0;
  std::size_t length = 0;
  int sign_changes = 0;
  int peak = 0;
  int largest_first_step = 0;  // the largest sample in the first millisecond
};

// The sounding stretches of `samples`: runs of non-zero samples, where silences shorter than
// `gap` belong to the run.
std::vector<Burst> bursts(const std::vector<std::int16_t>& samples, std::size_t gap = 480) {
  std::vector<Burst> found;
  std::size_t last_loud = 0;
  bool in_burst = false;
  int previous_sign = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int s = samples[i];
    if (s == 0) {
      if (in_burst && i - last_loud > gap) in_burst = false;
      continue;
    }
    if (!in_burst) {
      found.push_back(Burst{i, 0, 0, 0, 0});
      in_burst = true;
      previous_sign = 0;
    }
    Burst& burst = found.back();
    burst.length = i - burst.start + 1;
    burst.peak = std::max(burst.peak, std::abs(s));
    if (i - burst.start < kRate / 1000)
      burst.largest_first_step = std::max(burst.largest_first_step, std::abs(s));
    const int sign = s > 0 ? 1 : -1;
    if (previous_sign != 0 && sign != previous_sign) ++burst.sign_changes;
    previous_sign = sign;
    last_loud = i;
  }
  return found;
}

std::vector<std::int16_t> play(ToneGenerator& generator, double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  // In device-sized pieces, as the audio thread asks for them.
  for (std::size_t at = 0; at < samples.size(); at += 512) {
    generator.fill(samples.data() + at, std::min<std::size_t>(512, samples.size() - at));
  }
  return samples;
}

void expect_tone(const Burst& burst, const platform::sdl::Tone& tone) {
  const double seconds = static_cast<double>(burst.length) / kRate;
  EXPECT_NEAR(seconds, tone.seconds, 0.002);
  const double hz = burst.sign_changes / 2.0 / seconds;
  EXPECT_NEAR(hz, tone.frequency_hz, tone.frequency_hz * 0.02);
  EXPECT_GT(burst.peak, 4000);
  // The tone fades in: its first millisecond stays well below full strength.
  EXPECT_LT(burst.largest_first_step, burst.peak / 2);
}

TEST(ToneGenerator, OneBeepIsOneSquareToneOfThreeTenthsAtThePcPitch) {
  ToneGenerator generator(kRate);
  EXPECT_TRUE(bursts(play(generator, 0.2)).empty());
  generator.request(kBellTone);
  const auto found = bursts(play(generator, 1.0));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LT(found[0].start, 10u);
  expect_tone(found[0], kBellTone);
  EXPECT_NEAR(kBellTone.frequency_hz, 896.0, 1.0);
}

TEST(ToneGenerator, TheRefusedKeyBeepIsShorterAndHigher) {
  ToneGenerator generator(kRate);
  generator.request(kRefusedKeyTone);
  const auto found = bursts(play(generator, 0.5));
  ASSERT_EQ(found.size(), 1u);
  expect_tone(found[0], kRefusedKeyTone);
}

TEST(ToneGenerator, BeepsFasterThanTheToneNeitherPileUpNorRunTogether) {
  ToneGenerator generator(kRate);
  std::vector<std::int16_t> samples;
  // Ten beeps, one every 50 ms.
  for (int i = 0; i < 10; ++i) {
    generator.request(kBellTone);
    const auto piece = play(generator, 0.05);
    samples.insert(samples.end(), piece.begin(), piece.end());
  }
  const auto rest = play(generator, 2.0);
  samples.insert(samples.end(), rest.begin(), rest.end());
  const auto found = bursts(samples);
  // The first tone takes in the beeps made while it sounds; the ones during the rest after it
  // make one more tone, which takes in the last ones.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(generator.tones_started(), 2u);
  for (const Burst& burst : found) expect_tone(burst, kBellTone);
  const double gap = static_cast<double>(found[1].start - (found[0].start + found[0].length));
  EXPECT_NEAR(gap, platform::sdl::kRestSeconds * kRate, 4.0);
  // Quiet soon after the last beep, not a drone that goes on.
  EXPECT_LE(
      found[1].start + found[1].length,
      static_cast<std::size_t>((0.45 + kBellTone.seconds + platform::sdl::kRestSeconds) * kRate));
}

TEST(ToneGenerator, BeepsFarApartEachSound) {
  ToneGenerator generator(kRate);
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 3; ++i) {
    generator.request(kBellTone);
    const auto piece = play(generator, 0.5);
    samples.insert(samples.end(), piece.begin(), piece.end());
  }
  const auto found = bursts(samples);
  ASSERT_EQ(found.size(), 3u);
  for (const Burst& burst : found) expect_tone(burst, kBellTone);
}

// Makes SDL play to its disk audio driver, which writes what the device plays to a file (named
// after `name`), at the pace of a real device; returns the file's path.
std::filesystem::path play_to_disk(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("kiemura-speaker" + name + "-" + std::to_string(::getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  return path;
}

// The samples the disk audio driver wrote to `path`; the file and its setting go.
std::vector<std::int16_t> disk_samples(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::int16_t> samples;
  for (std::int16_t sample; file.read(reinterpret_cast<char*>(&sample), sizeof sample);) {
    samples.push_back(sample);
  }
  std::filesystem::remove(path);
  unsetenv("SDL_DISKAUDIOFILE");
  return samples;
}

// A bell tone as the device played it at `rate`: its length and pitch.
void expect_played_bell(const Burst& burst, int rate) {
  EXPECT_NEAR(static_cast<double>(burst.length) / rate, kBellTone.seconds, 0.002);
  EXPECT_NEAR(burst.sign_changes / 2.0 / kBellTone.seconds, kBellTone.frequency_hz, 20.0);
}

TEST(Speaker, TwoBeepsReachTheAudioDeviceAsTwoTones) {
  const auto path = play_to_disk("");
  std::string problem;
  auto speaker = platform::sdl::Speaker::open(problem);
  ASSERT_TRUE(speaker) << problem;
  const int rate = speaker->sample_rate();

  // Waits until the device has played `seconds` of sound in all; fails after a generous limit.
  const auto played_until = [&](double seconds) {
    const auto bytes = static_cast<std::uintmax_t>(seconds * rate) * 2;
    return testing_support::until_done([&] {
      std::error_code error;
      return std::filesystem::file_size(path, error) >= bytes && !error;
    });
  };
  speaker->request(kBellTone);
  ASSERT_TRUE(played_until(0.6));
  speaker->request(kBellTone);
  const auto after_first = std::filesystem::file_size(path);
  ASSERT_TRUE(played_until(static_cast<double>(after_first) / 2 / rate + 0.6));
  speaker.reset();
  SDL_Quit();

  const auto found = bursts(disk_samples(path), static_cast<std::size_t>(rate / 100));
  ASSERT_EQ(found.size(), 2u);
  for (const Burst& burst : found) expect_played_bell(burst, rate);
}

// In silence the device closes, so that SDL's audio thread no longer wakes to hand it silence;
// a tone asked for then opens it again and sounds whole from the device's first buffer.
TEST(Speaker, ClosesTheDeviceInSilenceAndOpensItAgainForATone) {
  const auto path = play_to_disk("-reopen");
  std::string problem;
  auto speaker = platform::sdl::Speaker::open(problem, std::chrono::milliseconds(100));
  ASSERT_TRUE(speaker) << problem;
  EXPECT_EQ(speaker->openings(), 1u);
  ASSERT_TRUE(testing_support::until_done([&] { return !speaker->device_open(); }));

  speaker->request(kBellTone);
  ASSERT_TRUE(testing_support::until_done([&] { return speaker->openings() == 2; }));
  // Closed again after the tone, its rest and the silence; the disk driver starts its file
  // again at each opening.
  ASSERT_TRUE(testing_support::until_done([&] { return !speaker->device_open(); }));
  const int rate = speaker->sample_rate();
  speaker.reset();
  SDL_Quit();

  const auto found = bursts(disk_samples(path), static_cast<std::size_t>(rate / 100));
  ASSERT_EQ(found.size(), 1u);
  // SDL hands a device that has just opened silence until it is unpaused: at most its first
  // buffer (512 samples) may be that.
  EXPECT_LE(found[0].start, 512u + static_cast<std::size_t>(rate / 1000)) << "the tone starts late";
  expect_played_bell(found[0], rate);
}

// Without any device the reason names what was tried, not only the last sound system.
TEST(Speaker, NoDeviceIsSaidWithTheDriversTried) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string problem;
  EXPECT_FALSE(platform::sdl::Speaker::open(problem));
  EXPECT_EQ(problem.rfind("no sound device (tried no-such-driver): ", 0), 0u) << problem;
  SDL_Quit();
}

// The sound libraries are silenced while the device is looked for, which the window does beside
// the game: a message that another thread writes meanwhile (a recording's failed write) still
// reaches standard error. The device here is SDL's disk driver writing into a FIFO, whose
// opening waits for a reader: the test's thread writes while it waits.
TEST(Speaker, AMessageWrittenWhileTheDeviceIsLookedForReachesStandardError) {
  const testing_support::ScratchDir dir("kiemura-speaker");
  const auto fifo = dir.path() / "device";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  // Standard error into a pipe, for the time of the test.
  int captured[2];
  ASSERT_EQ(::pipe(captured), 0);
  const int standard_error = ::dup(STDERR_FILENO);
  ::dup2(captured[1], STDERR_FILENO);
  ::close(captured[1]);

  std::atomic<pid_t> opener_id{0};
  std::unique_ptr<platform::sdl::Speaker> speaker;
  std::string problem;
  std::thread opener([&] {
    opener_id.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    speaker = platform::sdl::Speaker::open(problem);
    SDL_TLSCleanup();  // what SDL kept for this thread, as the window's sound opener does
  });
  // Until the opener waits in the FIFO's opening (openat is system call 257).
  const bool waiting = testing_support::until_done([&] {
    const pid_t id = opener_id.load();
    std::ifstream call("/proc/self/task/" + std::to_string(id) + "/syscall");
    std::string number;
    return id != 0 && call >> number && number == std::to_string(SYS_openat);
  });
  std::cerr << "kiemura: a message meanwhile" << std::endl;
  // A reader lets the opening end; it reads what the device plays until the device closes.
  const int reading = ::open(fifo.c_str(), O_RDONLY);
  std::thread reader([reading] {
    char samples[4096];
    while (::read(reading, samples, sizeof samples) > 0) {
    }
  });
  opener.join();
  speaker.reset();
  SDL_Quit();
  reader.join();
  ::close(reading);

  ::dup2(standard_error, STDERR_FILENO);
  ::close(standard_error);
  std::string said;
  char text[4096];
  for (ssize_t n; (n = ::read(captured[0], text, sizeof text)) > 0;)
    said.append(text, static_cast<std::size_t>(n));
  ::close(captured[0]);
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(waiting) << "the opener never waited for the FIFO";
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_NE(said.find("kiemura: a message meanwhile\n"), std::string::npos) << said;
}

}  // namespace
