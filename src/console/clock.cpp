// The DOS time of day, the random source and the bell.
#include <cmath>
#include <cstdint>

#include "console/console.hpp"
#include "console/idle.hpp"
#include "console/input.hpp"
#include "platform/timer_ticks.hpp"

namespace console {
namespace {

// Hundredths of a second since midnight, as DOS's get-time call turns a tick count into
// hours, minutes, seconds and hundredths.
std::uint32_t dos_hundredths(std::int64_t ticks) {
  std::uint32_t t = 5u * static_cast<std::uint32_t>(ticks);
  t = (t / 59659u) * 65536u + ((t % 59659u) * 65536u) / 59659u;
  return t;
}

// The random source. The state is a 24-bit linear congruential generator,
//   state' = (state * 0xECE66D + 0x3C6EF3) mod 2^24,
// whose multiplier is 1 mod 4 and whose increment is odd, so that every one of the 2^24 states
// comes round exactly once per period of 2^24 steps. Each draw then passes the new state
// through a mix of the 24 bits (xor-shift, multiplication by an odd constant modulo 2^24,
// xor-shift), which is a bijection and breaks up the regular low bits of the congruential
// state. So each k from 0 to 2^24 - 1 is returned exactly once per period, the values k / 2^24
// are uniform over the 2^24 steps of [0, 1), and the sequence repeats only after 2^24 draws.
// The state alone decides the sequence: equal seeds give equal sequences, and different states
// give different ones (their next values already differ).
constexpr std::uint32_t kMask = 0xFF'FFFF;
constexpr std::uint32_t kMultiplier = 0xECE66D;
constexpr std::uint32_t kIncrement = 0x3C6EF3;
constexpr std::uint32_t kStartState = 0x50A5F1;

std::uint32_t random_state = kStartState;

std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 12;
  x = (x * 0x9E3779u) & kMask;  // odd multiplier: a bijection modulo 2^24
  x ^= x >> 11;
  return x;
}

}  // namespace

float timer_seconds() {
  before_read(ReadKind::clock);
  const std::int64_t ticks = platform::tick_of(machine().time_of_day_us());
  after_read(ReadKind::clock, ticks);
  const std::uint32_t t = dos_hundredths(ticks);
  const std::uint32_t hundredths = t % 100;
  const std::uint32_t seconds = t / 100;
  const std::uint32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  const long double total = (((h * 60 + m) * 60 + s) * 100 + hundredths) / 100.0L;
  return static_cast<float>(total);
}

void reset_random() { random_state = kStartState; }

void seed_random(double seed) {
  // The seed, in steps of 1/128, modulo 2^24 is the state. Different clock readings are at
  // least 5 hundredths apart and below 86,400 (86,400 * 128 < 2^24), so they map onto
  // different states; a seed that is not a number seeds as 0.
  const double steps = seed * 128.0;  // may overflow to infinity
  const double scaled = std::isfinite(steps) ? std::nearbyint(std::fmod(steps, 16777216.0)) : 0.0;
  random_state = static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled)) & kMask;
}

float random_unit() {
  random_state = (random_state * kMultiplier + kIncrement) & kMask;
  return static_cast<float>(mix(random_state)) / 16777216.0f;
}

void beep() { machine().bell(); }

}  // namespace console
