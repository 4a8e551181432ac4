// The DOS time of day, the random source and the bell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "console/console.hpp"
#include "console/input.hpp"
#include "platform/headless/script_platform.hpp"
#include "platform/timer_ticks.hpp"

namespace {

// A machine whose time of day the test sets.
class ClockMachine : public platform::Platform {
 public:
  std::int64_t now_us = 0;
  int bells = 0;
  void attach_screen(const platform::Pixels&) override {}
  std::optional<platform::KeyPair> take_key() override { return std::nullopt; }
  void discard_keys() override {}
  std::uint64_t key_downs() override { return 0; }
  std::int64_t time_of_day_us() override { return now_us; }
  void bell() override { ++bells; }
};

using platform::kTicksPerDay;

// The first microsecond of BIOS tick `tick` (checked against worked numbers in the recording
// tests): the moments for the sweeps over every tick of the day below, which check the
// readings against the step rule.
std::int64_t tick_start_us(std::int64_t tick) { return platform::first_us_of_tick(tick); }

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { console::start(machine_); }
  float reading_at(std::int64_t us) {
    machine_.now_us = us;
    return console::timer_seconds();
  }
  ClockMachine machine_;
};

TEST_F(ClockTest, ReadingsStepOncePerTickAsDosCountsThem) {
  // The get-time call's hundredths after midnight: ticks 0 to 4 read .00 .05 .10 .16 .21. A tick
  // lasts 86,400 s / 1,573,040 = 54,925.49 us; tick n begins at the first whole microsecond at
  // or after n times that.
  struct Case {
    std::int64_t first_us, last_us;
    float reading;
  };
  const Case cases[] = {
      {0, 54'925, 0.0f},         {54'926, 109'850, 0.05f},  {109'851, 164'776, 0.10f},
      {164'777, 219'701, 0.16f}, {219'702, 274'627, 0.21f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reading_at(c.first_us), c.reading) << c.first_us;
    EXPECT_EQ(reading_at(c.last_us), c.reading) << c.last_us;
  }
  // The conversion truncates twice, so a whole time of day reads a little below itself:
  // 01:02:03.00 is tick 67782, 372295 hundredths; noon is tick 786520, 4319999 hundredths.
  EXPECT_EQ(reading_at(3723LL * 1'000'000), 3722.95f);
  EXPECT_EQ(reading_at(43'200LL * 1'000'000), 43199.99f);
  EXPECT_EQ(reading_at(86'399'945'074), 86399.88f);  // the end of the last tick but one
  EXPECT_EQ(reading_at(86'399'945'075), 86399.94f);  // the last tick
  EXPECT_EQ(reading_at(platform::kMicrosecondsPerDay - 1), 86399.94f);
  EXPECT_EQ(reading_at(0), 0.0f);
}

TEST_F(ClockTest, EveryTickOfTheDayMovesTheReadingOnByFiveOrSixHundredths) {
  double previous = reading_at(0);
  for (std::int64_t tick = 1; tick < kTicksPerDay; ++tick) {
    const double reading = reading_at(tick_start_us(tick));
    // Single precision holds the reading to 1/128 s near the end of the day.
    ASSERT_GT(reading - previous, 0.05 - 1.0 / 128) << tick;
    ASSERT_LT(reading - previous, 0.06 + 1.0 / 128) << tick;
    previous = reading;
  }
}

TEST(ClockOnTheHeadlessPlatform, ReadingsWithinATickAreEqualAndTheDayWraps) {
  std::istringstream script("clock 23:59:59.00\nwait 2\n");
  std::ostringstream events;
  platform::headless::ScriptPlatform machine(script, events);
  console::start(machine);
  const float first = console::timer_seconds();
  EXPECT_EQ(console::timer_seconds(), first);  // one virtual millisecond later
  float reading = first;
  while (reading == first) reading = console::timer_seconds();
  EXPECT_NEAR(reading - first, 0.055, 0.01);

  // Read on until the day wraps: the reading falls from 86399.94 to 0.
  float last = reading;
  try {
    for (;;) {
      reading = console::timer_seconds();
      if (reading < last) break;
      last = reading;
    }
  } catch (const platform::headless::ScriptEnded&) {
    FAIL() << "no wrap by " << last;
  }
  EXPECT_EQ(last, 86399.94f);
  EXPECT_EQ(reading, 0.0f);
}

TEST(RandomSource, ValuesAreStepsOfTwoToTheMinus24AndThePeriodIsFull) {
  ClockMachine machine;
  console::start(machine);
  constexpr std::uint32_t kPeriod = 1u << 24;
  std::vector<bool> seen(kPeriod, false);
  const float first = console::random_unit();
  float value = first;
  for (std::uint32_t i = 0; i < kPeriod; ++i) {
    if (i > 0) value = console::random_unit();
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
    const double k = static_cast<double>(value) * kPeriod;
    ASSERT_EQ(k, std::floor(k));
    const auto index = static_cast<std::uint32_t>(k);
    ASSERT_FALSE(seen[index]) << "k = " << index << " again after " << i << " draws";
    seen[index] = true;
  }
  // Every k from 0 to 2^24 - 1 came once; the next draw starts the sequence again.
  EXPECT_EQ(console::random_unit(), first);
}

TEST(RandomSource, EqualSeedsGiveEqualSequences) {
  ClockMachine machine;
  const auto draws = [](int n) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(console::random_unit());
    return values;
  };
  console::start(machine);
  const std::vector<float> at_start = draws(100);
  console::start(machine);
  EXPECT_EQ(draws(100), at_start);  // the fixed state of program start

  console::seed_random(43210.0546875);
  const std::vector<float> seeded = draws(100);
  draws(37);
  console::seed_random(43210.0546875);  // the state, not the draws so far, decides
  EXPECT_EQ(draws(100), seeded);
  EXPECT_NE(seeded, at_start);

  // Seeds outside the day's range and odd values are taken too.
  for (const double seed : {-1.0, 1e300, -1e300, 1.7e308, -1.7e308, std::nan(""), HUGE_VAL, 0.0}) {
    console::seed_random(seed);
    const std::vector<float> a = draws(10);
    console::seed_random(seed);
    EXPECT_EQ(draws(10), a) << seed;
  }
}

TEST(RandomSource, EveryClockReadingOfTheDaySeedsADifferentSequence) {
  ClockMachine machine;
  console::start(machine);
  // The first draws after seeding with each reading: different states give different first
  // values, since every state leads to its own value.
  std::vector<bool> seen(1u << 24, false);
  for (std::int64_t tick = 0; tick < kTicksPerDay; ++tick) {
    machine.now_us = tick_start_us(tick);
    console::seed_random(static_cast<double>(console::timer_seconds()));
    const auto k =
        static_cast<std::uint32_t>(static_cast<double>(console::random_unit()) * (1u << 24));
    ASSERT_FALSE(seen[k]) << "tick " << tick;
    seen[k] = true;
  }
}

TEST(RandomSource, TenthsOfTheUnitIntervalAreEquallyOften) {
  ClockMachine machine;
  console::start(machine);
  console::seed_random(43200.0);
  constexpr int kDraws = 100'000;
  int counts[10] = {};
  for (int i = 0; i < kDraws; ++i)
    ++counts[static_cast<int>(static_cast<double>(console::random_unit()) * 10)];
  double chi_square = 0;
  for (const int count : counts) {
    const double expected = kDraws / 10.0;
    chi_square += (count - expected) * (count - expected) / expected;
  }
  // 9 degrees of freedom: above 27.88 with probability 0.001 for a uniform source.
  EXPECT_LT(chi_square, 27.88);
}

TEST(Bell, GoesToThePlatform) {
  ClockMachine machine;
  console::start(machine);
  console::beep();
  console::beep();
  EXPECT_EQ(machine.bells, 2);

  std::istringstream script("wait 1\n");
  std::ostringstream events;
  platform::headless::ScriptPlatform headless(script, events);
  console::start(headless);
  console::timer_seconds();
  console::beep();
  EXPECT_EQ(events.str(), "beep 0.001\n");
}

}  // namespace
