// The window platform's idle: the game thread sleeps in it until a key-down or key pair, a stop
// request or the asked-for time of day, and not past them; the wait for a key press and a
// stop signal keep their meaning while the game thread sleeps.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.hpp"
#include "console/input.hpp"
#include "platform/sdl/window.hpp"
#include "platform/sdl/window_loop.hpp"
#include "platform/sdl/window_platform.hpp"
#include "platform/timer_ticks.hpp"

namespace {

using platform::sdl::WindowPlatform;

// Far longer than any of these tests takes: a sleep that ends by this limit instead of by
// what should have woken it is counted as such.
constexpr auto kLongSleep = std::chrono::milliseconds(60'000);

// Waits until the game thread's idle has gone to sleep `sleeps` times in all; false when the
// thread has `returned` first, or idles again and again without sleeping.
bool went_to_sleep(const WindowPlatform& machine, std::uint64_t sleeps,
                   const std::atomic<bool>& returned) {
  const auto at_once = [&] { return machine.idle_counts().idles - machine.idle_counts().sleeps; };
  const std::uint64_t at_once_before = at_once();
  for (;;) {
    if (machine.idle_counts().sleeps >= sleeps) return true;
    if (returned.load() || at_once() - at_once_before > 1000) {
      return machine.idle_counts().sleeps >= sleeps;
    }
    std::this_thread::yield();
  }
}

// Waits until the thread `tid` of this process sleeps in the kernel, as a thread that waits for
// events does, and has been seen asleep many times in a row.
void wait_until_asleep(pid_t tid) {
  const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
  for (int asleep = 0; asleep < 20;) {
    std::ifstream file(stat);
    std::string line;
    std::getline(file, line);
    // The state follows the name, which is in parentheses and may hold spaces.
    const auto name_end = line.rfind(')');
    ASSERT_NE(name_end, std::string::npos) << stat;
    asleep = line.substr(name_end + 2, 1) == "S" ? asleep + 1 : 0;
    std::this_thread::yield();
  }
}

enum class Arrival { key_down, pairs_alone, stop };

class IdleWakes : public testing::TestWithParam<Arrival> {};

// After a key was read, the idle that follows sleeps until the next arrival, and that arrival
// wakes it: long before its limit runs out.
TEST_P(IdleWakes, AfterAKeyIsReadTheIdleSleepsUntilTheNextArrivalWakesIt) {
  WindowPlatform machine({}, kLongSleep);
  machine.key_down({{'a', 0x1E}});
  std::atomic<bool> returned{false};
  std::thread game([&] {
    EXPECT_EQ(machine.take_key(), (platform::KeyPair{'a', 0x1E}));
    machine.idle(std::nullopt);
    returned.store(true);
  });
  EXPECT_TRUE(went_to_sleep(machine, 1, returned))
      << "idle returned at once, with nothing arrived since the read";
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
  EXPECT_EQ(machine.idle_counts().sleeps, 1u);
  EXPECT_EQ(machine.idle_counts().timeouts, 0u) << "the sleep ran to its limit";
  if (GetParam() == Arrival::stop) {
    EXPECT_THROW(machine.take_key(), platform::ProgramExit);
  } else {
    EXPECT_EQ(machine.key_downs(), GetParam() == Arrival::key_down ? 2u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Window, IdleWakes,
                         testing::Values(Arrival::key_down, Arrival::pairs_alone, Arrival::stop));

TEST(Idle, AKeyThatArrivedAfterTheLastReadEndsTheIdleBeforeItSleeps) {
  WindowPlatform machine({}, kLongSleep);
  machine.take_key();
  machine.add_pairs({{'x', 0x2D}});  // between the read and the idle
  machine.idle(std::nullopt);
  EXPECT_EQ(machine.idle_counts().sleeps, 0u);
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
  KeyAfterSnapshot() : WindowPlatform({}, kLongSleep) {}
  std::uint64_t key_downs_at_start() override {
    const std::uint64_t count = WindowPlatform::key_downs_at_start();
    key_down({});
    return count;
  }
};

// Runs console::wait_key on a thread of its own while `meanwhile` runs here, given whether the
// wait has ended yet; then waits until the wait ends or sleeps once more than it had. True if
// it ended; a wait that went to sleep instead is stopped.
bool wait_key_ends(WindowPlatform& machine,
                   const std::function<void(const std::atomic<bool>&)>& meanwhile) {
  console::start(machine);
  std::atomic<bool> ended{false};
  std::atomic<bool> returned{false};
  std::thread game([&] {
    try {
      console::wait_key();
      ended.store(true);
    } catch (const platform::ProgramExit&) {
    }
    returned.store(true);
  });
  meanwhile(returned);
  went_to_sleep(machine, machine.idle_counts().sleeps + 1, returned);
  machine.request_stop();  // ends a wait that is still going
  game.join();
  return ended.load();
}

TEST(WindowWaitKey, AKeyDownRightAfterTheSnapshotEndsTheWait) {
  KeyAfterSnapshot machine;
  EXPECT_TRUE(wait_key_ends(machine, [](const std::atomic<bool>&) {}));
  EXPECT_EQ(machine.idle_counts().sleeps, 0u);
}

TEST(WindowWaitKey, AKeyDownBeforeTheWaitDoesNotEndItAndOneDuringItsSleepDoes) {
  WindowPlatform machine({}, kLongSleep);
  machine.key_down({{0x1B, 0x01}});  // the Esc that ended the game
  EXPECT_TRUE(wait_key_ends(machine, [&](const std::atomic<bool>& returned) {
    EXPECT_TRUE(went_to_sleep(machine, 1, returned)) << "ended by the key-down before it began";
    machine.key_down({});  // Shift alone
  }));
  EXPECT_EQ(machine.idle_counts().timeouts, 0u);
}

TEST(WindowIdleRun, ASignalEndsARunWhoseThreadsAllSleep) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Without the wake-ups the main thread would see the signal only when its wait for events
  // runs out, and the sleeping game thread would sleep on until its own limit: an hour each.
  platform::sdl::WindowOptions options;
  options.longest_wait = std::chrono::hours(1);
  options.mute = true;
  std::ostringstream err;
  platform::sdl::WindowPlatform::IdleCounts counts;
  const pid_t main_thread = gettid();
  const int status = platform::sdl::run_window(
      options,
      [&](platform::Platform& platform) -> platform::sdl::ProgramEnd {
        auto& machine = dynamic_cast<WindowPlatform&>(platform);
        // The signal comes once the game thread sleeps, and the main thread waits for events
        // with no picture to show: it has handled the window's first events and looked at the
        // screen for the wake-up that came after them.
        const std::uint64_t looks = machine.screen_looks();
        platform::sdl::push_wake_event();
        const std::atomic<bool> never{false};
        const std::jthread raiser([&] {
          went_to_sleep(machine, 1, never);
          while (machine.screen_looks() == looks) std::this_thread::yield();
          wait_until_asleep(main_thread);
          std::raise(SIGTERM);
        });
        try {
          for (;;) {
            machine.take_key();
            machine.idle(std::nullopt);
          }
        } catch (const platform::ProgramExit&) {
          counts = machine.idle_counts();
          throw;
        }
      },
      err);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(counts.sleeps, 1u);
  EXPECT_EQ(counts.timeouts, 0u);
}

}  // namespace
