// The PC speaker's two sounds, as every front end plays them: square tones with soft edges.
#pragma once

namespace platform {

// A square tone: its pitch, its length and the length of the fade at each end that keeps the
// start and the end from clicking.
struct Tone {
  double frequency_hz;
  double seconds;
  double fade_seconds;
};

// The console's bell: the PC's 896 Hz (timer divisor 1331), shortened from its half second so
// that a beep for every food eaten stays a short blip.
inline constexpr Tone kBellTone{1'193'182.0 / 1331.0, 0.3, 0.005};
// The BIOS's beep for a key that the full type-ahead buffer refuses.
inline constexpr Tone kRefusedKeyTone{1760.0, 1.0 / 16.0, 0.003};

// The silence after every tone. A tone asked for while another sounds is part of it; one asked
// for during the rest sounds when the rest is over.
inline constexpr double kRestSeconds = 0.05;

}  // namespace platform
