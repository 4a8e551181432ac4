// The window path under SDL's offscreen video driver: pushed key events into the type-ahead
// buffer, the drawn screen read back from the renderer, and whole runs with their ends.
#include "platform/sdl/window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/run.hpp"
#include "platform/palette.hpp"
#include "platform/sdl/speaker.hpp"
#include "platform/sdl/window_loop.hpp"
#include "platform/sdl/window_platform.hpp"

namespace {

using platform::KeyPair;
using platform::sdl::Window;
using platform::sdl::WindowOptions;
using platform::sdl::WindowPlatform;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    window_.reset();
    SDL_Quit();
  }

  void open(int scale = 1) {
    WindowOptions options;
    options.scale = scale;
    std::string problem;
    window_ = Window::open(options, machine_, problem);
    ASSERT_TRUE(window_) << problem;
  }

  // Attaches `video` as the console's video memory and puts `picture` there in one screen write.
  void draw(platform::Pixels& video, const platform::Pixels& picture) {
    machine_.attach_screen(video);
    machine_.begin_screen_write();
    video = picture;
    machine_.end_screen_write();
  }

  static void push_key(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers,
                       const char* text, bool repeat = false) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.repeat = repeat ? 1 : 0;
    down.key.keysym = SDL_Keysym{scancode, keycode, modifiers, 0};
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    if (*text != '\0') push_text(text);
  }

  static void push_text(const char* text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    ASSERT_EQ(SDL_PushEvent(&typed), 1);
  }

  static void push_key_up(SDL_Scancode scancode, SDL_Keycode keycode) {
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    up.key.keysym = SDL_Keysym{scancode, keycode, KMOD_NONE, 0};
    ASSERT_EQ(SDL_PushEvent(&up), 1);
  }

  std::vector<KeyPair> taken_keys() {
    std::vector<KeyPair> keys;
    while (const auto pair = machine_.take_key()) keys.push_back(*pair);
    return keys;
  }

  WindowPlatform machine_{platform::sdl::push_wake_event};
  std::unique_ptr<Window> window_;
};

TEST_F(WindowTest, KeyDownsReachTheBufferInOrderAndReleasesDoNot) {
  open();
  push_key(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a");
  push_key(SDL_SCANCODE_B, SDLK_b, KMOD_NONE, "b");  // within the same millisecond
  push_key_up(SDL_SCANCODE_A, SDLK_a);
  push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, "");
  push_key(SDL_SCANCODE_APOSTROPHE, 0xE4, KMOD_LSHIFT, "\xC3\x84");  // a Finnish Ä
  push_key_up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  push_key(SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, "");
  push_key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, "");
  window_->step(0);

  EXPECT_EQ(machine_.key_downs(), 6u);
  EXPECT_EQ(taken_keys(), (std::vector<KeyPair>{
                              {'a', 0x1E}, {'b', 0x30}, {0x8E, 0x28}, {0xE0, 0x48}, {0x03, 0x2E}}));
}

TEST_F(WindowTest, TextStaysWithItsKeyWhenAnotherEventComesBetween) {
  open();
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym = SDL_Keysym{SDL_SCANCODE_SEMICOLON, 0xF6, KMOD_NONE, 0};
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  platform::sdl::push_wake_event();  // the game thread's wake-up, between key and text
  push_text("\xC3\xB6");
  window_->step(0);
  EXPECT_EQ(machine_.key_downs(), 1u);
  EXPECT_EQ(taken_keys(), (std::vector<KeyPair>{{0x94, 0x27}}));
}

TEST_F(WindowTest, TextOfItsOwnIsNoKeyDownAndRepeatsAreKeyDowns) {
  open();
  push_text("\xC3\xA4");  // an input method's ä: no key of its own
  push_key(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, "");
  push_key(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, "", /*repeat=*/true);
  push_key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x");  // Alt+X: its text is not typed too
  window_->step(0);
  EXPECT_EQ(machine_.key_downs(), 3u);
  EXPECT_EQ(taken_keys(),
            (std::vector<KeyPair>{{0x84, 0x00}, {0xE0, 0x50}, {0xE0, 0x50}, {0x00, 0x2D}}));
}

TEST_F(WindowTest, FullscreenKeysNeverReachTheGame) {
  open();
  ASSERT_FALSE(window_->fullscreen());
  push_key(SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, "");
  window_->step(0);
  EXPECT_TRUE(window_->fullscreen());
  push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, "");
  window_->step(0);
  EXPECT_FALSE(window_->fullscreen());
  EXPECT_EQ(machine_.key_downs(), 0u);
  EXPECT_TRUE(taken_keys().empty());
  // Shift+F11 is an ordinary key.
  push_key(SDL_SCANCODE_F11, SDLK_F11, KMOD_LSHIFT, "");
  window_->step(0);
  EXPECT_EQ(taken_keys(), (std::vector<KeyPair>{{0x00, 0x87}}));
}

TEST_F(WindowTest, TheSixteenthKeyIsRefusedWithTheShortBeep) {
  std::string problem;
  const auto speaker = platform::sdl::Speaker::open(problem);
  ASSERT_TRUE(speaker) << problem;
  machine_.set_speaker(speaker.get());
  open();
  for (int i = 0; i < 16; ++i) push_key(SDL_SCANCODE_1, SDLK_1, KMOD_NONE, "1");
  window_->step(0);
  EXPECT_EQ(machine_.key_downs(), 16u);
  EXPECT_EQ(taken_keys().size(), platform::TypeAhead::kCapacity);
  EXPECT_EQ(speaker->generator().requested(platform::sdl::kRefusedKeyTone), 1u);
  EXPECT_EQ(speaker->generator().requested(platform::sdl::kBellTone), 0u);
  machine_.bell();
  EXPECT_EQ(speaker->generator().requested(platform::sdl::kBellTone), 1u);
  machine_.set_speaker(nullptr);
}

// A picture in which neighbouring pixels differ and every colour appears.
platform::Pixels test_picture() {
  platform::Pixels pixels{};
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      pixels[static_cast<std::size_t>(y * platform::kScreenWidth + x)] =
          static_cast<std::uint8_t>((x + 3 * y + x / 7) % 16);
    }
  }
  return pixels;
}

std::uint32_t rgb(std::uint8_t colour) {
  const platform::Rgb c = platform::kPalette[colour];
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// Checks a read-back picture against the screen at `scale`, placed at (left, top).
void expect_shows(const std::vector<std::uint32_t>& shown, int width,
                  const platform::Pixels& screen, int scale, int left, int top) {
  int wrong = 0;
  for (int y = 0; y < platform::kScreenHeight * scale && wrong < 5; ++y) {
    for (int x = 0; x < platform::kScreenWidth * scale && wrong < 5; ++x) {
      const std::uint8_t colour =
          screen[static_cast<std::size_t>((y / scale) * platform::kScreenWidth + x / scale)];
      const std::uint32_t got = shown[static_cast<std::size_t>((top + y) * width + left + x)];
      if (got != rgb(colour)) {
        ++wrong;
        ADD_FAILURE() << "output pixel (" << x << ", " << y << ") is " << std::hex << got
                      << ", want colour " << std::dec << int{colour};
      }
    }
  }
}

TEST_F(WindowTest, TheDrawnScreenIsWhatThePresentShows) {
  open(1);
  const platform::Pixels screen = test_picture();
  platform::Pixels video{};
  draw(video, screen);
  // Shown by the main thread's own loop within a refresh or two.
  const auto before = window_->presents();
  for (int i = 0; i < 200 && window_->presents() == before; ++i) window_->step(1);
  EXPECT_GT(window_->presents(), before);

  int width = 0, height = 0;
  const auto shown = window_->read_back(width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  expect_shows(shown, width, screen, 1, 0, 0);
}

TEST_F(WindowTest, TheScaledPictureHasSharpSquarePixels) {
  open(2);
  const platform::Pixels screen = test_picture();
  platform::Pixels video{};
  draw(video, screen);
  window_->step(0);
  int width = 0, height = 0;
  const auto shown = window_->read_back(width, height);
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 960);
  expect_shows(shown, width, screen, 2, 0, 0);
}

TEST_F(WindowTest, APictureNeverShowsHalfAnOperation) {
  open(1);
  platform::Pixels video{};
  machine_.attach_screen(video);
  std::atomic<bool> done{false};
  // Each operation paints the top half, then the bottom half, in one colour.
  std::thread painter([&] {
    constexpr std::size_t half = platform::kScreenWidth * platform::kScreenHeight / 2;
    for (int i = 0; i < 300; ++i) {
      const auto colour = static_cast<std::uint8_t>(1 + i % 15);
      machine_.begin_screen_write();
      std::fill(video.begin(), video.begin() + half, colour);
      std::this_thread::yield();
      std::fill(video.begin() + half, video.end(), colour);
      machine_.end_screen_write();
    }
    done.store(true);
  });
  int pictures = 0;
  while (!done.load() || pictures == 0) {
    window_->step(1);
    int width = 0, height = 0;
    const auto shown = window_->read_back(width, height);
    ASSERT_EQ(shown.size(), 640u * 480u);
    ASSERT_EQ(shown.front(), shown.back()) << "top and bottom of one picture differ";
    ++pictures;
  }
  painter.join();
  window_->step(0);
  int width = 0, height = 0;
  EXPECT_EQ(window_->read_back(width, height).back(), rgb(1 + 299 % 15));
}

TEST(PicturePlacement, WholeNumberScalesCentredAndFourToThreeBelowOne) {
  using platform::sdl::place_picture;
  using platform::sdl::Placement;
  EXPECT_EQ(place_picture(640, 480), (Placement{0, 0, 640, 480}));
  EXPECT_EQ(place_picture(1920, 1080), (Placement{320, 60, 1280, 960}));
  EXPECT_EQ(place_picture(1000, 700), (Placement{180, 110, 640, 480}));
  EXPECT_EQ(place_picture(2560, 1440), (Placement{320, 0, 1920, 1440}));
  EXPECT_EQ(place_picture(320, 300), (Placement{0, 30, 320, 240}));
  EXPECT_EQ(place_picture(400, 200), (Placement{67, 0, 266, 200}));

  using platform::sdl::fitting_scale;
  EXPECT_EQ(fitting_scale(1280, 1024), 2);
  EXPECT_EQ(fitting_scale(1920, 1050), 2);
  EXPECT_EQ(fitting_scale(3840, 2100), 4);
  EXPECT_EQ(fitting_scale(600, 400), 1);
}

// Whole runs through run_window: the game on its own thread, this thread serving the window.
class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  int run(const platform::sdl::Program& program, const WindowOptions& options = {}) {
    return platform::sdl::run_window(options, program, err_);
  }

  // Reads the keyboard until the run is stopped.
  static platform::sdl::ProgramEnd poll_forever(platform::Platform& machine) {
    for (;;) machine.take_key();
  }

  std::ostringstream err_;
};

TEST_F(WindowRunTest, TheGameEndsOnTheKeyThreeWithStatusZero) {
  const int status = run([](platform::Platform& machine) {
    // Typed on the game thread: SDL takes pushed events from any thread.
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym = SDL_Keysym{SDL_SCANCODE_3, SDLK_3, KMOD_NONE, 0};
    SDL_PushEvent(&down);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, "3", sizeof typed.text.text);
    SDL_PushEvent(&typed);
    const app::Outcome outcome = app::run_program(machine);
    return platform::sdl::ProgramEnd{outcome.status, outcome.fatal_message};
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST_F(WindowRunTest, ClosingTheWindowEndsTheGameWithStatusZero) {
  const int status = run([](platform::Platform& machine) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return poll_forever(machine);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(WindowRunTest, SigintAndSigtermEndTheGameWithStatusZero) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const int status = run([signal](platform::Platform& machine) {
      std::raise(signal);
      return poll_forever(machine);
    });
    EXPECT_EQ(status, 0) << signal;
  }
}

TEST_F(WindowRunTest, AFatalErrorIsReportedAfterTheWindowClosesWithStatusOne) {
  const int status = run([](platform::Platform& machine) {
    machine.time_of_day_us();
    return platform::sdl::ProgramEnd{1, "Illegal function call"};
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err_.str(), "Illegal function call\n");
}

TEST_F(WindowRunTest, AnExceptionOfTheGameThreadIsThrownOnTheMainThread) {
  try {
    run([](platform::Platform&) -> platform::sdl::ProgramEnd {
      throw std::runtime_error("out of luck");
    });
    ADD_FAILURE() << "run_window returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "out of luck");
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL still running when the error arrived";
  }
}

TEST_F(WindowRunTest, WithoutAnAudioDeviceTheGameRunsSilentlyAndSaysSoOnce) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const int status = run([](platform::Platform& machine) {
    machine.bell();
    machine.bell();
    return platform::sdl::ProgramEnd{0, {}};
  });
  EXPECT_EQ(status, 0);
  const std::string err = err_.str();
  EXPECT_NE(err.find("no sound"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(WindowRunTest, MuteOpensNoAudioAndSaysNothing) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  WindowOptions options;
  options.mute = true;
  const int status = run(
      [](platform::Platform& machine) {
        machine.bell();
        return platform::sdl::ProgramEnd{0, {}};
      },
      options);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(WindowRunTest, NoDisplayGivesOneLineAndStatusOne) {
  unsetenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const std::string saved_display = display != nullptr ? display : "";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string saved_wayland = wayland != nullptr ? wayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  bool ran = false;
  const int status = run([&ran](platform::Platform&) {
    ran = true;
    return platform::sdl::ProgramEnd{0, {}};
  });
  if (display != nullptr) setenv("DISPLAY", saved_display.c_str(), 1);
  if (wayland != nullptr) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(ran);
  const std::string err = err_.str();
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
