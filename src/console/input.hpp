// Keyboard, number input, clock, random numbers and the bell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace console {

// What poll_key returns: empty (no key), one character, or NUL and a scan code.
using KeyString = std::string;

// The key string of a BIOS pair as the enhanced keyboard read classifies it.
KeyString key_string(platform::KeyPair pair);

// The next key string; empty at once when no key waits.
KeyString poll_key();
// "a" to "z" become "A" to "Z"; every other byte stays.
KeyString upper_case(std::string_view text);
// Waits for the next key-down that happens after the call began; takes no key.
void wait_key();
// The normal end of the run: restores the screen and unwinds with exit status 0.
[[noreturn]] void end_program();

// Prints the prompt and reads one number with the line editor into `destination`, asking
// again until a line holds exactly one number that fits single precision.
void input_number(std::string_view prompt, float& destination);

// Seconds since midnight as DOS reports them: one step per timer tick.
float timer_seconds();
// Reseeds the random source; draws nothing.
void seed_random(double seed);
// The next random value, k / 2^24 for a whole k from 0 to 2^24 - 1.
float random_unit();
// Sounds the console's bell.
void beep();

// Puts the random source back in its program-start state.
void reset_random();

}  // namespace console
