// The window platform's idle: the game thread sleeps in it until a key-down or key pair, a stop
// request or the asked-for time of day, and not past them; the wait for a key press and a
// stop signal keep their meaning while the game thread sleeps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "console/console.hpp"
#include "console/input.hpp"
#include "platform/sdl/window_loop.hpp"
#include "platform/sdl/window_platform.hpp"
#include "platform/timer_ticks.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::sdl::WindowPlatform;

// Long enough that a sleep which ends by this limit instead of by what should have woken it
// shows as a wait of tens of seconds.
constexpr auto kLongSleep = std::chrono::milliseconds(60'000);
constexpr auto kPrompt = 20s;

enum class Arrival { key_down, pairs_alone, stop };

class IdleWakes : public testing::TestWithParam<Arrival> {};

TEST_P(IdleWakes, ASleepingReadWakesAtOnceForWhatArrives) {
  WindowPlatform machine({}, kLongSleep);
  std::atomic<bool> woke{false};
  std::thread game([&] {
    machine.key_downs();
    machine.idle(std::nullopt);
    woke.store(true);
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(woke.load()) << "idle returned with nothing arrived";
  const auto start = Clock::now();
  switch (GetParam()) {
    case Arrival::key_down:
      machine.key_down({});  // a modifier: no pair, only the count
      break;
    case Arrival::pairs_alone:
      machine.add_pairs({{'a', 0}});
      break;
    case Arrival::stop:
      machine.request_stop();
      break;
  }
  game.join();
  EXPECT_LT(Clock::now() - start, kPrompt);
  if (GetParam() == Arrival::stop) {
    EXPECT_THROW(machine.take_key(), platform::ProgramExit);
  } else {
    EXPECT_EQ(machine.key_downs(), GetParam() == Arrival::key_down ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Window, IdleWakes,
                         testing::Values(Arrival::key_down, Arrival::pairs_alone, Arrival::stop));

TEST(Idle, AKeyThatArrivedAfterTheLastReadEndsTheIdleBeforeItSleeps) {
  WindowPlatform machine({}, kLongSleep);
  machine.take_key();
  machine.add_pairs({{'x', 0x2D}});  // between the read and the idle
  const auto start = Clock::now();
  machine.idle(std::nullopt);
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_EQ(machine.take_key(), (platform::KeyPair{'x', 0x2D}));
}

TEST(Idle, TheClockWaitEndsInTheNextTickAndNotLater) {
  WindowPlatform machine({}, kLongSleep);
  const std::int64_t tick = platform::tick_of(machine.time_of_day_us());
  const std::int64_t next = tick + 1;
  std::int64_t now_tick = tick;
  int idles = 0;
  while (now_tick == tick) {
    machine.idle(platform::first_us_of_tick(next));
    ++idles;
    now_tick = platform::tick_of(machine.time_of_day_us());
  }
  EXPECT_EQ(now_tick, next % platform::kTicksPerDay);
  EXPECT_LE(idles, 3) << "idle returned before the tick again and again";
}

// A window platform on which a key-down arrives from the main thread right after the wait for
// a key press has taken its snapshot, before its first look at the count.
class KeyAfterSnapshot : public WindowPlatform {
 public:
  std::uint64_t key_downs_at_start() override {
    const std::uint64_t count = WindowPlatform::key_downs_at_start();
    key_down({});
    return count;
  }
};

// Runs console::wait_key on a thread of its own while `meanwhile` runs here, given whether the
// wait has ended yet; false if it was still waiting long after.
bool wait_key_ends(WindowPlatform& machine,
                   const std::function<void(const std::atomic<bool>&)>& meanwhile) {
  console::start(machine);
  std::atomic<bool> ended{false};
  std::thread game([&] {
    try {
      console::wait_key();
      ended.store(true);
    } catch (const platform::ProgramExit&) {
    }
  });
  meanwhile(ended);
  const auto until = Clock::now() + kPrompt;
  while (!ended.load() && Clock::now() < until) std::this_thread::sleep_for(1ms);
  machine.request_stop();  // ends a wait that is still going
  game.join();
  return ended.load();
}

TEST(WindowWaitKey, AKeyDownRightAfterTheSnapshotEndsTheWait) {
  KeyAfterSnapshot machine;
  EXPECT_TRUE(wait_key_ends(machine, [](const std::atomic<bool>&) {}));
}

TEST(WindowWaitKey, AKeyDownBeforeTheWaitDoesNotEndItAndOneDuringItsSleepDoes) {
  WindowPlatform machine({}, kLongSleep);
  machine.key_down({{0x1B, 0x01}});  // the Esc that ended the game
  EXPECT_TRUE(wait_key_ends(machine, [&](const std::atomic<bool>& ended) {
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ended.load()) << "ended by the key-down before it began";
    machine.key_down({});  // Shift alone
  }));
}

TEST(WindowIdleRun, ASignalEndsARunWhoseThreadsAllSleep) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ostringstream err;
  Clock::time_point raised;
  const int status = platform::sdl::run_window(
      {},
      [&](platform::Platform& machine) -> platform::sdl::ProgramEnd {
        // Once the window has settled and the main thread waits for events.
        std::this_thread::sleep_for(300ms);
        raised = Clock::now();
        std::raise(SIGTERM);
        for (;;) {
          machine.take_key();
          machine.idle(std::nullopt);
        }
      },
      err);
  EXPECT_EQ(status, 0);
  // Without the wake-up the main thread would see the signal only when its wait for events
  // runs out, up to a second later, and the sleeping game thread would sleep on until then.
  EXPECT_LT(Clock::now() - raised, 250ms);
}

}  // namespace
