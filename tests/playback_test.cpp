// The time of a replay's pictures: the recorded clock, a wait for a key cut to two seconds, a
// wait whose length no clock read tells given one second, midnight passed forwards and a clock
// set back taken as no time; a picture drawn after a wait is shown when its time is known.
#include "platform/record/playback.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using platform::record::PlaybackPlatform;
using platform::record::Viewer;

constexpr std::int64_t kNoon = 43'200'000'000;

// The reads a replay answers, in order: a clock value, a key, or nothing (an empty key read).
struct Answer {
  enum Kind { clock, key, empty } kind;
  std::int64_t value = 0;
};

class FakeReplay : public platform::Platform {
 public:
  explicit FakeReplay(std::deque<Answer> answers) : answers_(std::move(answers)) {}
  void attach_screen(const platform::Pixels&) override {}
  std::optional<platform::KeyPair> take_key() override {
    const Answer answer = next();
    if (answer.kind == Answer::key) return platform::KeyPair{'1', 2};
    return std::nullopt;
  }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return 0; }
  std::int64_t time_of_day_us() override { return next().value; }
  void bell() override {}

 private:
  Answer next() {
    const Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::deque<Answer> answers_;
};

// What the viewer was told, as text: "show@US" and "reach@US".
class Log : public Viewer {
 public:
  void look() override { ++looks; }
  int looks = 0;
  void reach(std::int64_t at_us) override { events.push_back("reach@" + std::to_string(at_us)); }
  void show(const platform::Pixels& screen, std::int64_t at_us) override {
    events.push_back("show" + std::to_string(screen[0]) + "@" + std::to_string(at_us));
  }
  std::vector<std::string> events;
};

// The game's side: reads, waits for a key and drawing, as the console makes them.
struct Game {
  platform::Pixels screen{};
  PlaybackPlatform& playback;
  void draw(std::uint8_t picture) {
    playback.begin_screen_write();
    screen[0] = picture;
    playback.end_screen_write();
  }
  void wait_for_key() {
    playback.idle(std::nullopt);
    playback.take_key();
  }
};

struct Case {
  const char* what;
  std::int64_t first, second;  // the two clock reads
  int waits;                   // waits for a key between them, each followed by a picture
  std::vector<std::string> expected;
};

TEST(Playback, PicturesComeAtTheRecordedTimeWithWaitsCutShort) {
  // Each run: the first clock read (the first picture, colour 0, at 0), picture 1, then each
  // wait for a key followed by the next picture, then the second clock read.
  const std::vector<std::string> start{"show0@0", "reach@0", "show1@0"};
  const Case cases[] = {
      {"a tick of play", kNoon, kNoon + 54'925, 0, {"reach@54925"}},
      {"a wait for a key of ten seconds: two",
       kNoon,
       kNoon + 10'000'000,
       1,
       {"reach@2000000", "show2@2000000"}},
      {"a short wait as it was", kNoon, kNoon + 700'000, 1, {"reach@700000", "show2@700000"}},
      {"two waits: the first one second, the second the rest",
       kNoon,
       kNoon + 1'500'000,
       2,
       {"reach@1000000", "show2@1000000", "reach@1500000", "show3@1500000"}},
      {"midnight", platform::kMicrosecondsPerDay - 30'000, 25'000, 0, {"reach@55000"}},
      {"the clock set back", kNoon, kNoon - 5'000'000, 0, {"reach@0"}},
  };
  for (const Case& c : cases) {
    std::deque<Answer> answers{{Answer::clock, c.first}};
    for (int i = 0; i < c.waits; ++i) answers.push_back({Answer::key});
    answers.push_back({Answer::clock, c.second});
    FakeReplay replay(answers);
    Log log;
    PlaybackPlatform playback(replay, log);
    Game game{{}, playback};
    playback.attach_screen(game.screen);
    playback.time_of_day_us();
    std::uint8_t picture = 1;
    game.draw(picture);
    for (int i = 0; i < c.waits; ++i) {
      game.wait_for_key();
      game.draw(++picture);
    }
    playback.time_of_day_us();
    std::vector<std::string> expected = start;
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(log.events, expected) << c.what;
  }
}

TEST(Playback, ALongStretchWithoutAClockReadStillLetsTheViewerLook) {
  // A wait for a key that a forged recording can make last millions of reads.
  const int reads = 3 * static_cast<int>(platform::record::kReadsBetweenLooks) + 5;
  std::deque<Answer> answers(static_cast<std::size_t>(reads), Answer{Answer::empty});
  FakeReplay replay(answers);
  Log log;
  PlaybackPlatform playback(replay, log);
  platform::Pixels screen{};
  playback.attach_screen(screen);
  playback.idle(std::nullopt);
  for (int i = 0; i < reads; ++i) playback.take_key();
  EXPECT_EQ(log.looks, 3);
}

}  // namespace
