// The watcher's pace and keys, on a platform whose clock moves only while the watcher sleeps:
// each picture must show at the moment its playback time is due at the pace chosen, neither
// sooner nor later; → switches to four times as fast and back; Esc stops at once.
#include "platform/record/watcher.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "platform/record/playback.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"

namespace {

using platform::KeyPair;
using platform::Pixels;
using platform::record::Watcher;

constexpr KeyPair kRightArrow{0xE0, 0x4D};
constexpr KeyPair kEscape{0x1B, 0x01};
constexpr std::int64_t kNoon = 43'200'000'000;

// A screen the watcher drew, or a title it set, at a moment of the virtual clock.
struct Shown {
  std::int64_t at_us = 0;  // since the watch began
  std::uint32_t crc = 0;
};
struct Titled {
  std::int64_t at_us = 0;
  std::string title;
};

// Shows the watcher's pictures and hands it keys at chosen moments. Time stands still but in
// idle(), which moves it on to the wake-up time or to the next key, whichever comes first.
class VirtualScreen : public platform::Platform {
 public:
  struct Key {
    std::int64_t at_us;
    KeyPair pair;
  };
  explicit VirtualScreen(std::vector<Key> keys) : keys_(keys.begin(), keys.end()) {}

  Watcher::Clock::time_point now() const {
    return Watcher::Clock::time_point(std::chrono::microseconds(now_us_));
  }

  void attach_screen(const Pixels& pixels) override { screen_ = &pixels; }
  void end_screen_write() override {
    shown.push_back({now_us_, platform::record::crc32(*screen_)});
  }
  std::optional<KeyPair> take_key() override {
    if (keys_.empty() || keys_.front().at_us > now_us_) return std::nullopt;
    const KeyPair pair = keys_.front().pair;
    keys_.pop_front();
    ++key_downs_;
    return pair;
  }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return key_downs_; }
  std::int64_t time_of_day_us() override { return kNoon + now_us_; }
  void idle(std::optional<std::int64_t> wake_at_us) override {
    ++idles;
    std::optional<std::int64_t> until;
    if (wake_at_us) until = *wake_at_us - kNoon;
    if (!keys_.empty() && (!until || keys_.front().at_us < *until)) until = keys_.front().at_us;
    if (!until) throw std::runtime_error("the watcher waits for a key that never comes");
    now_us_ = std::max(now_us_, *until);
  }
  void bell() override {}
  void set_title(const std::string& title) override { titles.push_back({now_us_, title}); }

  std::int64_t now_us() const { return now_us_; }
  std::vector<Shown> shown;
  std::vector<Titled> titles;
  int idles = 0;

 private:
  std::deque<Key> keys_;
  const Pixels* screen_ = nullptr;
  std::int64_t now_us_ = 0;
  std::uint64_t key_downs_ = 0;
};

// The pictures of the playback with the playback time of each, as any viewer is given them.
class PlaybackTimes : public platform::record::Viewer {
 public:
  void reach(std::int64_t) override {}
  void show(const Pixels& screen, std::int64_t at_us) override {
    shown.push_back({at_us, platform::record::crc32(screen)});
  }
  std::vector<Shown> shown;
};

class WatcherPace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(KIEMURA_TEST_DIR) + "/recordings/turn_into_the_top_wall.rec",
                     std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto parsed = platform::record::parse_recording(text);
    ASSERT_TRUE(parsed.recording) << parsed.error;
    recording_ = std::move(*parsed.recording);
    platform::record::StringSink events;
    platform::record::ReplayPlatform machine(recording_, events);
    PlaybackTimes times;
    platform::record::PlaybackPlatform playback(machine, times);
    app::run_program(playback);
    playback.finish(machine.last_screen());
    playback_ = times.shown;
    ASSERT_GT(playback_.size(), 20U);
    // Long enough to tell the paces apart by far.
    ASSERT_GT(playback_.back().at_us, 5'000'000);
  }

  // Watches the recording on `screen`; whether the watcher stopped it.
  bool watch(VirtualScreen& screen) {
    platform::record::StringSink events;
    platform::record::ReplayPlatform machine(recording_, events);
    Watcher watcher(screen, "game.rec", [&screen] { return screen.now(); });
    platform::record::PlaybackPlatform playback(machine, watcher);
    app::run_program(playback);
    if (!watcher.stopped()) playback.finish(machine.last_screen());
    return watcher.stopped();
  }

  platform::record::Recording recording_;
  std::vector<Shown> playback_;
};

// Ceiling division of a playback time by the rate: when the playback reaches it.
std::int64_t due(std::int64_t playback_us, int rate) { return (playback_us + rate - 1) / rate; }

TEST_F(WatcherPace, FourTimesAsFastShowsEachPictureAtAQuarterOfItsTime) {
  VirtualScreen screen({{0, kRightArrow}});
  EXPECT_FALSE(watch(screen));
  ASSERT_EQ(screen.shown.size(), playback_.size());
  for (std::size_t i = 0; i < playback_.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    EXPECT_EQ(screen.shown[i].crc, playback_[i].crc);
    EXPECT_EQ(screen.shown[i].at_us, due(playback_[i].at_us, platform::record::kFasterRate));
  }
  ASSERT_FALSE(screen.titles.empty());
  EXPECT_EQ(screen.titles.back().title, "Kiemura: watching game.rec (4\u00D7 as fast)");
}

TEST_F(WatcherPace, ASecondRightArrowGoesBackToTheRecordedPace) {
  const std::int64_t back_at = 1'000'000;  // playback 4 s in
  const int rate = platform::record::kFasterRate;
  for (const Shown& picture : playback_) ASSERT_NE(picture.at_us, rate * back_at);
  VirtualScreen screen({{0, kRightArrow}, {back_at, kRightArrow}});
  EXPECT_FALSE(watch(screen));
  ASSERT_EQ(screen.shown.size(), playback_.size());
  int after = 0;
  for (std::size_t i = 0; i < playback_.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const std::int64_t playback_us = playback_[i].at_us;
    // From the switch on, a second of playback takes a second again.
    const std::int64_t expected = playback_us <= rate * back_at
                                      ? due(playback_us, rate)
                                      : back_at + (playback_us - rate * back_at);
    EXPECT_EQ(screen.shown[i].at_us, expected);
    after += playback_us > rate * back_at;
  }
  EXPECT_GT(after, 10);
  std::vector<std::string> titles;
  for (const Titled& t : screen.titles) titles.push_back(t.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Kiemura: watching game.rec",
                                              "Kiemura: watching game.rec (4\u00D7 as fast)",
                                              "Kiemura: watching game.rec"}));
}

TEST_F(WatcherPace, EscStopsAtOnce) {
  const std::int64_t stop_at = 3'000'000;
  for (const Shown& picture : playback_) ASSERT_NE(picture.at_us, stop_at);
  VirtualScreen screen({{stop_at, kEscape}});
  EXPECT_TRUE(watch(screen));
  // Nothing more was shown, and the watcher waited no more.
  ASSERT_FALSE(screen.shown.empty());
  EXPECT_LE(screen.shown.back().at_us, stop_at);
  EXPECT_EQ(screen.now_us(), stop_at);
  std::size_t before = 0;
  while (before < playback_.size() && playback_[before].at_us <= stop_at) ++before;
  EXPECT_EQ(screen.shown.size(), before);
}

}  // namespace
