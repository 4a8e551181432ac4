// SDL's key-downs reach the shared translation unchanged: its scan codes are the HID usages
// the translation names, and its modifier bits and key codes map one to one.
#include "platform/sdl/keysym.hpp"

#include <gtest/gtest.h>

namespace {

namespace hid = platform::hid;
namespace mod = platform::mod;

TEST(SdlKeysym, ScanCodesAreTheHidUsages) {
  struct Case {
    SDL_Scancode scancode;
    std::uint16_t usage;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, hid::kA},
      {SDL_SCANCODE_Z, hid::kZ},
      {SDL_SCANCODE_1, hid::k1},
      {SDL_SCANCODE_0, hid::k0},
      {SDL_SCANCODE_RETURN, hid::kEnter},
      {SDL_SCANCODE_NONUSHASH, hid::kNonUsHash},
      {SDL_SCANCODE_F1, hid::kF1},
      {SDL_SCANCODE_F12, hid::kF12},
      {SDL_SCANCODE_PAUSE, hid::kPause},
      {SDL_SCANCODE_UP, hid::kUp},
      {SDL_SCANCODE_KP_ENTER, hid::kKeypadEnter},
      {SDL_SCANCODE_KP_PERIOD, hid::kKeypadPeriod},
      {SDL_SCANCODE_NONUSBACKSLASH, hid::kNonUsBackslash},
      {SDL_SCANCODE_LCTRL, hid::kLeftCtrl},
      {SDL_SCANCODE_RGUI, hid::kRightGui},
  };
  for (const Case& c : cases) {
    SDL_Keysym keysym{c.scancode, SDLK_UNKNOWN, KMOD_NONE, 0};
    EXPECT_EQ(platform::sdl::key_down_of(keysym, "").usage, c.usage)
        << SDL_GetScancodeName(c.scancode);
  }
}

TEST(SdlKeysym, ModifiersAndLayoutKeys) {
  EXPECT_EQ(platform::sdl::modifiers_of(KMOD_NONE), mod::kNone);
  EXPECT_EQ(platform::sdl::modifiers_of(KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT | KMOD_NUM),
            mod::kLeftShift | mod::kRightCtrl | mod::kRightAlt | mod::kNumLock);
  EXPECT_EQ(platform::sdl::modifiers_of(KMOD_CAPS | KMOD_LGUI | KMOD_MODE),
            mod::kCapsLock | mod::kLeftGui);

  // A Finnish ö is its own character; a key that types none has no layout key.
  const SDL_Keysym o_umlaut{SDL_SCANCODE_SEMICOLON, 0xF6, KMOD_NONE, 0};
  EXPECT_EQ(platform::sdl::key_down_of(o_umlaut, "\xC3\xB6").layout_key, U'ö');
  const SDL_Keysym up{SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0};
  EXPECT_EQ(platform::sdl::key_down_of(up, "").layout_key, 0u);
  // Through the translation, a German Ctrl+Z on the key where the US keyboard has Y.
  const SDL_Keysym ctrl_z{SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, 0};
  EXPECT_EQ(platform::translate_key(platform::sdl::key_down_of(ctrl_z, "")),
            (platform::KeyPair{0x1A, 0x15}));
}

}  // namespace
