// The window path under SDL's offscreen video driver: pushed key events into the type-ahead
// buffer, the drawn screen read back from the renderer, and whole runs with their ends.
#include "platform/sdl/window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/icon.hpp"
#include "app/run.hpp"
#include "platform/palette.hpp"
#include "platform/sdl/display_connection.hpp"
#include "platform/sdl/speaker.hpp"
#include "platform/sdl/window_loop.hpp"
#include "platform/sdl/window_platform.hpp"
#include "support/environment.hpp"
#include "support/scratch_dir.hpp"
#include "support/waiting.hpp"

// Xlib's names last, and its macros that clash with GoogleTest's names gone.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#undef Bool
#undef None

namespace {

using platform::KeyPair;
using platform::sdl::Window;
using platform::sdl::WindowOptions;
using platform::sdl::WindowPlatform;

// Whether a pushed key-down is the keyboard's auto-repeat of a held key.
enum class Repeat { no, yes };

// A test of a window on the platform `machine_`: the window is closed, and SDL shut down, after
// it.
class WindowOnPlatformTest : public ::testing::Test {
 protected:
  // As a run does before SDL's video starts: SDL then keeps the program's X error handler as
  // the one to call in turn and to put back when it shuts down. Without it a late failure of
  // SDL's wake-up message to a window just closed, met when SDL shuts down, would reach
  // Xlib's default handler, which ends the test program.
  WindowOnPlatformTest() { platform::sdl::catch_display_errors(); }

  void TearDown() override {
    window_.reset();
    SDL_Quit();
  }

  // Opens the window with `options`; a fatal failure when it does not open.
  void open(const WindowOptions& options) {
    std::string problem;
    window_ = Window::open(options, machine_, problem);
    ASSERT_TRUE(window_) << problem;
  }

  WindowPlatform machine_{platform::sdl::push_wake_event};
  std::unique_ptr<Window> window_;
};

// Under SDL's offscreen driver.
class WindowTest : public WindowOnPlatformTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  using WindowOnPlatformTest::open;
  void open(int scale = 1) {
    WindowOptions options;
    options.scale = scale;
    open(options);
  }

  // Attaches `video` as the console's video memory and puts `picture` there in one screen write.
  void draw(platform::Pixels& video, const platform::Pixels& picture) {
    machine_.attach_screen(video);
    machine_.begin_screen_write();
    video = picture;
    machine_.end_screen_write();
  }

  static void push_key(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers,
                       const char* text, Repeat repeat = Repeat::no) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.repeat = repeat == Repeat::yes ? 1 : 0;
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
  push_key(SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, "", Repeat::yes);
  push_key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x");  // Alt+X: its text is not typed too
  window_->step(0);
  EXPECT_EQ(machine_.key_downs(), 3u);
  EXPECT_EQ(taken_keys(),
            (std::vector<KeyPair>{{0x84, 0x00}, {0xE0, 0x50}, {0xE0, 0x50}, {0x00, 0x2D}}));
}

// The chords the window keeps for itself, and those of the same keys that reach the game. F11
// alone and Alt+Enter switch fullscreen; PrintScreen with any modifiers (the PC's own PrintScreen
// and SysRq put nothing into the buffer) and F12 alone save a screenshot. With Shift, Ctrl or
// Alt, F11 and F12 are the game's keys: the BIOS has codes for all of them.
TEST_F(WindowTest, TheWindowKeepsItsOwnChordsAndTheGameGetsTheRest) {
  testing_support::ScratchDir shots("kiemura_window_chords");
  testing_support::Environment environment;
  environment.set("XDG_PICTURES_DIR", shots.path().string());
  std::ostringstream notes;
  WindowOptions options;
  options.notes = &notes;
  ASSERT_NO_FATAL_FAILURE(open(options));
  platform::Pixels video{};
  draw(video, platform::Pixels{});

  enum class Kept { fullscreen, screenshot, game };
  using enum Kept;
  struct Case {
    const char* what;
    SDL_Scancode key;
    std::uint16_t modifiers;
    Kept kept;
    KeyPair pair;  // what the game gets
  };
  constexpr SDL_Scancode kF11 = SDL_SCANCODE_F11, kF12 = SDL_SCANCODE_F12,
                         kPrintScreen = SDL_SCANCODE_PRINTSCREEN, kEnter = SDL_SCANCODE_RETURN;
  const Case cases[] = {
      {"F11", kF11, KMOD_NONE, fullscreen, {}},
      {"F11, the locks on", kF11, KMOD_NUM | KMOD_CAPS, fullscreen, {}},
      {"Alt+Enter", kEnter, KMOD_LALT, fullscreen, {}},
      {"right Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, fullscreen, {}},
      {"Shift+F11", kF11, KMOD_LSHIFT, game, {0x00, 0x87}},
      {"Ctrl+F11", kF11, KMOD_LCTRL, game, {0x00, 0x89}},
      {"Alt+F11", kF11, KMOD_LALT, game, {0x00, 0x8B}},
      {"Enter", kEnter, KMOD_NONE, game, {0x0D, 0x1C}},
      {"Ctrl+Alt+Enter: Alt+Enter's code", kEnter, KMOD_LCTRL | KMOD_LALT, game, {0x00, 0x1C}},
      {"PrintScreen", kPrintScreen, KMOD_NONE, screenshot, {}},
      {"Shift+PrintScreen", kPrintScreen, KMOD_LSHIFT, screenshot, {}},
      {"Ctrl+PrintScreen", kPrintScreen, KMOD_RCTRL, screenshot, {}},
      {"Alt+PrintScreen", kPrintScreen, KMOD_LALT, screenshot, {}},
      {"F12", kF12, KMOD_NONE, screenshot, {}},
      {"F12, Num Lock on", kF12, KMOD_NUM, screenshot, {}},
      {"Shift+F12", kF12, KMOD_RSHIFT, game, {0x00, 0x88}},
      {"Ctrl+F12", kF12, KMOD_LCTRL, game, {0x00, 0x8A}},
      {"Alt+F12", kF12, KMOD_LALT, game, {0x00, 0x8C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t key_downs = machine_.key_downs();
    notes.str("");
    ASSERT_FALSE(window_->fullscreen());
    push_key(c.key, SDL_GetKeyFromScancode(c.key), c.modifiers, "");
    window_->step(0);
    EXPECT_EQ(window_->fullscreen(), c.kept == fullscreen);
    EXPECT_EQ(notes.str().rfind("kiemura: screenshot saved as ", 0) == 0, c.kept == screenshot)
        << notes.str();
    EXPECT_EQ(machine_.key_downs(), key_downs + (c.kept == game ? 1 : 0));
    EXPECT_EQ(taken_keys(), c.kept == game ? std::vector<KeyPair>{c.pair} : std::vector<KeyPair>{});
    if (c.kept == fullscreen) {
      push_key(c.key, SDL_GetKeyFromScancode(c.key), c.modifiers, "");
      window_->step(0);
      EXPECT_FALSE(window_->fullscreen()) << "the chord leaves fullscreen again";
    }
    if (window_->fullscreen()) window_->toggle_fullscreen();
  }
}

TEST_F(WindowTest, PrintScreenAndF12SaveTheScreenWhereTheyReportAndTheGameNeverSeesThem) {
  const std::filesystem::path shots =
      std::filesystem::temp_directory_path() / ("kiemura_window_shots_" + std::to_string(getpid()));
  std::filesystem::remove_all(shots);
  testing_support::Environment environment;
  environment.set("XDG_PICTURES_DIR", shots.string());
  std::ostringstream notes;
  WindowOptions options;
  options.notes = &notes;
  ASSERT_NO_FATAL_FAILURE(open(options));
  platform::Pixels video{};
  platform::Pixels picture{};
  picture[1234] = 14;
  draw(video, picture);
  push_key(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, "");
  push_key(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, "");
  window_->step(0);
  EXPECT_EQ(machine_.key_downs(), 0u);
  EXPECT_TRUE(taken_keys().empty());
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(shots)) {
    saved.push_back(entry.path().string());
  }
  std::sort(saved.begin(), saved.end());
  ASSERT_EQ(saved.size(), 2u) << "two pictures, neither over the other";
  // Each is reported on its own line with where it went.
  std::vector<std::string> said;
  std::istringstream lines(notes.str());
  for (std::string line; std::getline(lines, line);) said.push_back(line);
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, (std::vector<std::string>{"kiemura: screenshot saved as " + saved[0],
                                            "kiemura: screenshot saved as " + saved[1]}));
  EXPECT_EQ(std::filesystem::file_size(saved[0]), std::filesystem::file_size(saved[1]));
  // The title bar says it too, for a while.
  const std::string title = SDL_GetWindowTitle(window_->sdl_window());
  EXPECT_TRUE(title == "Kiemura: saved " + saved[0].substr(saved[0].rfind('/') + 1) ||
              title == "Kiemura: saved " + saved[1].substr(saved[1].rfind('/') + 1))
      << title;
  // Shift+F12 is an ordinary key.
  push_key(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, "");
  window_->step(0);
  EXPECT_EQ(taken_keys(), (std::vector<KeyPair>{{0x00, 0x88}}));
  std::filesystem::remove_all(shots);
}

// A screenshot's message stays in the title bar for a few seconds, then the title is the
// normal one again, without any event to wake the window; a failed one is said there too.
TEST_F(WindowTest, ScreenshotMessagesShowInTheTitleForAWhile) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("kiemura_window_title_" + std::to_string(getpid()));
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  testing_support::Environment environment;
  // A file where the pictures directory should be: no screenshot can go there.
  std::ofstream(scratch / "not-a-directory") << "x";
  environment.set("XDG_PICTURES_DIR", (scratch / "not-a-directory").string());
  std::ostringstream notes;
  WindowOptions options;
  options.notes = &notes;
  options.title_message_time = std::chrono::milliseconds(200);
  ASSERT_NO_FATAL_FAILURE(open(options));
  EXPECT_EQ(window_->title(), "Kiemura");
  push_key(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, "");
  window_->step(0);
  const std::string said = notes.str();
  ASSERT_EQ(said.rfind("kiemura: no screenshot: ", 0), 0u) << said;
  const std::string reason = said.substr(std::string("kiemura: no screenshot: ").size());
  EXPECT_EQ(window_->title(), "Kiemura: no screenshot: " + reason.substr(0, reason.size() - 1));
  EXPECT_EQ(window_->title(), SDL_GetWindowTitle(window_->sdl_window()));

  // The wait for events ends when the message does.
  for (int step = 0; step < 100 && window_->title() != "Kiemura"; ++step) window_->step(60'000);
  EXPECT_EQ(window_->title(), "Kiemura");
  EXPECT_STREQ(SDL_GetWindowTitle(window_->sdl_window()), "Kiemura");

  environment.set("XDG_PICTURES_DIR", (scratch / "shots").string());
  push_key(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, "");
  window_->step(0);
  EXPECT_EQ(window_->title().rfind("Kiemura: saved kiemura-", 0), 0u) << window_->title();
  for (int step = 0; step < 100 && window_->title() != "Kiemura"; ++step) window_->step(60'000);
  EXPECT_EQ(window_->title(), "Kiemura");
  std::filesystem::remove_all(scratch);
}

// The title bar's parts, in one place.
TEST(WindowTitle, IsBuiltFromItsParts) {
  using platform::sdl::TitleParts;
  EXPECT_EQ(platform::sdl::title_text(TitleParts{}), "Kiemura");
  EXPECT_EQ(platform::sdl::title_text(TitleParts{true, ""}), "Kiemura (paused)");
  EXPECT_EQ(platform::sdl::title_text(TitleParts{false, "saved kiemura-1.png"}),
            "Kiemura: saved kiemura-1.png");
  EXPECT_EQ(platform::sdl::title_text(TitleParts{true, "saved kiemura-1.png"}),
            "Kiemura (paused): saved kiemura-1.png");
  // What the program asked for (a recording watched) takes the name's place.
  EXPECT_EQ(platform::sdl::title_text(TitleParts{true, "", "Kiemura: watching game.rec"}),
            "Kiemura: watching game.rec (paused)");
}

// A window event as SDL reports it for the window.
void push_window_event(SDL_Window* window, SDL_WindowEventID what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(what);
  event.window.windowID = SDL_GetWindowID(window);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Without the keyboard focus the game is held and the title says so; with --no-pause neither.
TEST_F(WindowTest, WithoutTheFocusTheGameIsHeldAndTheTitleSaysPaused) {
  open();
  push_window_event(window_->sdl_window(), SDL_WINDOWEVENT_FOCUS_LOST);
  window_->step(0);
  EXPECT_TRUE(machine_.held());
  EXPECT_EQ(window_->title(), "Kiemura (paused)");
  EXPECT_STREQ(SDL_GetWindowTitle(window_->sdl_window()), "Kiemura (paused)");
  push_window_event(window_->sdl_window(), SDL_WINDOWEVENT_FOCUS_GAINED);
  window_->step(0);
  EXPECT_FALSE(machine_.held());
  EXPECT_EQ(window_->title(), "Kiemura");
  // Minimised, the window has no keyboard either.
  push_window_event(window_->sdl_window(), SDL_WINDOWEVENT_MINIMIZED);
  window_->step(0);
  EXPECT_TRUE(machine_.held());
  push_window_event(window_->sdl_window(), SDL_WINDOWEVENT_FOCUS_GAINED);
  window_->step(0);
  EXPECT_FALSE(machine_.held());

  window_.reset();
  WindowOptions options;
  options.pause = false;
  ASSERT_NO_FATAL_FAILURE(open(options));
  push_window_event(window_->sdl_window(), SDL_WINDOWEVENT_FOCUS_LOST);
  window_->step(0);
  EXPECT_FALSE(machine_.held());
  EXPECT_EQ(window_->title(), "Kiemura");
}

// A title is taken only once the picture drawn before it was asked for has been copied for the
// screen: a picture drawn and named at once (the watch's end) never shows under its title
// before it is there, and a later picture does not hold the title back.
TEST(WindowPlatformTitle, WaitsForThePictureDrawnBeforeIt) {
  WindowPlatform machine;
  const platform::Pixels screen{};
  machine.attach_screen(screen);
  platform::Pixels copy{};
  std::uint64_t seen = ~std::uint64_t{0};
  ASSERT_TRUE(machine.copy_screen(copy, seen));
  const std::uint64_t before = seen;
  machine.begin_screen_write();
  machine.end_screen_write();
  machine.set_title("Kiemura: over");
  EXPECT_EQ(machine.take_title(before), std::nullopt);
  ASSERT_TRUE(machine.copy_screen(copy, seen));
  machine.begin_screen_write();
  machine.end_screen_write();
  EXPECT_EQ(machine.take_title(seen), "Kiemura: over");
  EXPECT_EQ(machine.take_title(seen), std::nullopt);
}

// While held no read returns, however the game reads: its loops wait where they are, and a
// stop still ends it.
TEST(WindowPlatformHold, NoReadReturnsWhileHeldAndAStopStillEndsTheGame) {
  WindowPlatform machine;
  std::atomic<std::uint64_t> reads{0};
  std::atomic<bool> stopped{false};
  machine.set_held(true);
  std::thread game([&] {
    try {
      for (int i = 0;; ++i) {
        if (i % 3 == 0) machine.time_of_day_us();
        if (i % 3 == 1) machine.take_key();
        if (i % 3 == 2) machine.key_downs();
        reads.fetch_add(1);
      }
    } catch (const platform::ProgramExit&) {
      stopped.store(true);
    }
  });
  ASSERT_TRUE(testing_support::until_done([&] { return machine.read_held(); }));
  EXPECT_EQ(reads.load(), 0u);
  machine.set_held(false);
  ASSERT_TRUE(testing_support::until_done([&] { return reads.load() > 1000; }));
  machine.set_held(true);
  ASSERT_TRUE(testing_support::until_done([&] { return machine.read_held(); }));
  const std::uint64_t at_hold = reads.load();
  for (int i = 0; i < 10'000; ++i) std::this_thread::yield();
  EXPECT_EQ(reads.load(), at_hold);
  EXPECT_TRUE(machine.read_held());
  machine.request_stop();
  game.join();
  EXPECT_TRUE(stopped.load());
  EXPECT_EQ(reads.load(), at_hold);
}

TEST_F(WindowTest, TheSixteenthKeyIsRefusedWithTheShortBeep) {
  // The window first, as a run opens them: opening it sets SDL's hints, which the sound
  // device's thread reads.
  open();
  std::string problem;
  const auto speaker = platform::sdl::Speaker::open(problem);
  ASSERT_TRUE(speaker) << problem;
  machine_.set_speaker(speaker.get());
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

// Reads the window's picture back and checks that it is `screen` at `scale`, filling an output
// of exactly that size.
void expect_window_shows(Window& window, const platform::Pixels& screen, int scale) {
  int width = 0, height = 0;
  const auto shown = window.read_back(width, height);
  ASSERT_EQ(width, 640 * scale);
  ASSERT_EQ(height, 480 * scale);
  expect_shows(shown, width, screen, scale, 0, 0);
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

  expect_window_shows(*window_, screen, 1);
}

TEST_F(WindowTest, TheScaledPictureHasSharpSquarePixels) {
  open(2);
  const platform::Pixels screen = test_picture();
  platform::Pixels video{};
  draw(video, screen);
  window_->step(0);
  expect_window_shows(*window_, screen, 2);
}

TEST_F(WindowTest, AScreenChangedInABandOfRowsIsShownWhole) {
  // The software renderer copies only the rows that changed since the last picture; the
  // picture shown must be the whole new screen all the same, at a scale, after a resize too.
  open(2);
  platform::Pixels screen = test_picture();
  platform::Pixels video{};
  draw(video, screen);
  window_->step(0);
  for (const int first_row : {0, 100, 479}) {
    SCOPED_TRACE(first_row);
    for (int y = first_row; y < std::min(first_row + 9, platform::kScreenHeight); ++y) {
      for (int x = 0; x < platform::kScreenWidth; ++x) {
        auto& pixel = screen[static_cast<std::size_t>(y * platform::kScreenWidth + x)];
        pixel = static_cast<std::uint8_t>((pixel + 5) % 16);
      }
    }
    draw(video, screen);
    window_->step(0);
    expect_window_shows(*window_, screen, 2);
  }
  // After a resize the software renderer's output no longer holds the last picture, so all of
  // it is copied again. (The OpenGL renderer copies all of it every time; under the offscreen
  // driver its output lags a resize, which this part is not about.)
  const char* renderer = std::getenv("SDL_RENDER_DRIVER");
  if (renderer != nullptr && std::string(renderer) == "opengl") return;
  SDL_SetWindowSize(window_->sdl_window(), 640 * 3, 480 * 3);
  for (int i = 0; i < 5; ++i) window_->step(1);
  screen[0] = static_cast<std::uint8_t>((screen[0] + 1) % 16);
  draw(video, screen);
  window_->step(0);
  expect_window_shows(*window_, screen, 3);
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

TEST(PicturePlacement, FillAndWholeNumberScalesCentred) {
  using platform::sdl::place_picture;
  using platform::sdl::Placement;
  using platform::sdl::Scaling;
  struct Case {
    int width, height;
    Placement fill, integer;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {1366, 768, {171, 0, 1024, 768}, {363, 144, 640, 480}},
      {1920, 1080, {240, 0, 1440, 1080}, {320, 60, 1280, 960}},
      {1000, 700, {33, 0, 933, 700}, {180, 110, 640, 480}},
      {2560, 1440, {320, 0, 1920, 1440}, {320, 0, 1920, 1440}},
      {1280, 1024, {0, 32, 1280, 960}, {0, 32, 1280, 960}},
      // Below 640x480 both show the largest 4:3 picture that fits.
      {320, 300, {0, 30, 320, 240}, {0, 30, 320, 240}},
      {400, 200, {67, 0, 266, 200}, {67, 0, 266, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(place_picture(c.width, c.height, Scaling::fill), c.fill);
    EXPECT_EQ(place_picture(c.width, c.height, Scaling::integer), c.integer);
  }

  // Whole-number sizes are drawn straight; fractions through the next whole number above.
  using platform::sdl::prescale_for;
  EXPECT_EQ(prescale_for({0, 0, 640, 480}), 0);
  EXPECT_EQ(prescale_for({0, 0, 1920, 1440}), 0);
  EXPECT_EQ(prescale_for({0, 0, 1024, 768}), 2);
  EXPECT_EQ(prescale_for({0, 0, 1440, 1080}), 3);
  EXPECT_EQ(prescale_for({0, 0, 641, 480}), 2);
  EXPECT_EQ(prescale_for({0, 0, 320, 240}), 1);

  using platform::sdl::fitting_scale;
  EXPECT_EQ(fitting_scale(1280, 1024), 2);
  EXPECT_EQ(fitting_scale(1920, 1050), 2);
  EXPECT_EQ(fitting_scale(3840, 2100), 4);
  EXPECT_EQ(fitting_scale(600, 400), 1);

  // A scale asked for is kept while it fits, and falls back to the largest that does.
  using platform::sdl::opening_scale;
  EXPECT_EQ(opening_scale(0, 1920, 1050), 2);
  EXPECT_EQ(opening_scale(1, 1920, 1050), 1);
  EXPECT_EQ(opening_scale(3, 1920, 1050), 2);
  EXPECT_EQ(opening_scale(3, 1920, 1440), 3);
  EXPECT_EQ(opening_scale(2, 800, 600), 1);
}

// A picture of one-pixel white lines on black: every fifth row and column, as thin as the
// frame of the playfield.
platform::Pixels line_picture() {
  platform::Pixels pixels{};
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      const bool line = x % 5 == 0 || y % 5 == 0;
      pixels[static_cast<std::size_t>(y * platform::kScreenWidth + x)] = line ? 15 : 0;
    }
  }
  return pixels;
}

// How much of white an output pixel is, 0 to 255 (the mean of its channels); within 3 of
// either end counts as the end itself, the rounding of SDL's software filter.
int whiteness(std::uint32_t pixel) {
  const int mean =
      static_cast<int>(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3);
  return mean <= 3 ? 0 : mean >= 252 ? 255 : mean;
}

// Looks along one output line (a row or a column of the picture) of a picture of line_picture():
// each source line shows as one bright stretch between pure black ones, at its place and at
// least about half white, none is lost or doubled, and each edge between black and white is at
// most one output pixel soft.
void expect_sharp_lines(const std::vector<int>& along, int source_length, const std::string& what) {
  const int length = static_cast<int>(along.size());
  std::vector<std::pair<int, int>> stretches;  // first and last output pixel that is not black
  for (int o = 0; o < length; ++o) {
    if (along[static_cast<std::size_t>(o)] == 0) continue;
    if (stretches.empty() || stretches.back().second != o - 1) stretches.push_back({o, o});
    stretches.back().second = o;
  }
  ASSERT_EQ(static_cast<int>(stretches.size()), source_length / 5) << what;
  for (std::size_t n = 0; n < stretches.size(); ++n) {
    const auto [first, last] = stretches[n];
    const int line = static_cast<int>(n) * 5;
    // The source line's own part of the output [from, to), give or take a soft pixel.
    const int from = line * length / source_length;
    const int to = (line + 1) * length / source_length;
    EXPECT_GE(first, from - 1) << what << ": line " << line;
    EXPECT_LE(last, std::max(from, to)) << what << ": line " << line;
    int brightest = 0;
    for (int o = first; o <= last; ++o) {
      brightest = std::max(brightest, along[static_cast<std::size_t>(o)]);
    }
    EXPECT_GE(brightest, 120) << what << ": line " << line << " faded away";
    // Its light, however it is spread: one source pixel's worth of output pixels, within 0.3 of
    // an output pixel (the filter's rounding takes up to 0.17). Sampling the nearest pixel
    // instead would draw some lines a whole output pixel wider than others.
    int light = 0;
    for (int o = first; o <= last; ++o) light += along[static_cast<std::size_t>(o)];
    const double pixel = static_cast<double>(length) / source_length;
    EXPECT_NEAR(light / 255.0, pixel, 0.3) << what << ": line " << line;
    // Soft pixels: on each side of the line's pure white, or two for a line that has none.
    int soft = 0;
    for (int o = first; o <= last; ++o) soft += along[static_cast<std::size_t>(o)] != 255;
    EXPECT_LE(soft, 2) << what << ": line " << line << " is " << soft << " pixels soft";
    if (brightest == 255) {
      EXPECT_LE(along[static_cast<std::size_t>(first)] != 255, 1);
      for (int o = first + 1; o < last; ++o) {
        EXPECT_EQ(along[static_cast<std::size_t>(o)], 255)
            << what << ": line " << line << " soft inside at " << o;
      }
    }
  }
}

// Pure white must come out as 255 on each channel for the edge count to mean anything.
static_assert(platform::kPalette[15].r == 255 && platform::kPalette[15].g == 255 &&
              platform::kPalette[15].b == 255);

}  // namespace

// Output sizes print as WIDTHxHEIGHT in the names and messages of the tests.
void PrintTo(const SDL_Point& size, std::ostream* out) { *out << size.x << 'x' << size.y; }

namespace {

class PictureSizeTest : public WindowTest, public ::testing::WithParamInterface<SDL_Point> {};

TEST_P(PictureSizeTest, FillsTheWindowWithSharpLinesThatNeverVanish) {
  WindowOptions options;
  options.width = GetParam().x;
  options.height = GetParam().y;
  ASSERT_NO_FATAL_FAILURE(open(options));
  platform::Pixels video{};
  draw(video, line_picture());
  window_->step(0);
  int width = 0, height = 0;
  const auto shown = window_->read_back(width, height);
  ASSERT_EQ(width, GetParam().x);
  ASSERT_EQ(height, GetParam().y);
  const auto place = platform::sdl::place_picture(width, height);
  ASSERT_TRUE(place.height == height || place.width == width) << "the picture does not fill";
  auto at = [&](int x, int y) {
    return whiteness(shown[static_cast<std::size_t>((place.y + y) * width + place.x + x)]);
  };
  // Rows through the middle of a gap between horizontal lines, and the same for columns.
  for (int source_row : {2, 237, 477}) {
    const int y = (2 * source_row + 1) * place.height / (2 * platform::kScreenHeight);
    std::vector<int> along;
    for (int x = 0; x < place.width; ++x) along.push_back(at(x, y));
    expect_sharp_lines(along, platform::kScreenWidth, "row " + std::to_string(source_row));
  }
  for (int source_column : {2, 317, 637}) {
    const int x = (2 * source_column + 1) * place.width / (2 * platform::kScreenWidth);
    std::vector<int> along;
    for (int y = 0; y < place.height; ++y) along.push_back(at(x, y));
    expect_sharp_lines(along, platform::kScreenHeight, "column " + std::to_string(source_column));
  }
  // Outside the picture the window is black.
  if (place.x > 0) {
    EXPECT_EQ(shown[static_cast<std::size_t>(height / 2 * width)], 0u);
  }
  if (place.y > 0) {
    EXPECT_EQ(shown[static_cast<std::size_t>(width / 2)], 0u);
  }
}

std::string size_name(const ::testing::TestParamInfo<SDL_Point>& info) {
  return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureSizeTest,
                         ::testing::Values(SDL_Point{640, 480}, SDL_Point{641, 481},
                                           SDL_Point{660, 495}, SDL_Point{700, 525},
                                           SDL_Point{800, 600}, SDL_Point{1024, 768},
                                           SDL_Point{1366, 768}, SDL_Point{1279, 959},
                                           SDL_Point{1920, 1080}, SDL_Point{1000, 1000}),
                         size_name);

TEST_F(WindowTest, AtAFractionTheWholeNumberOptionKeepsSharpPixels) {
  WindowOptions options;
  options.width = 1366;
  options.height = 768;
  options.integer = true;
  ASSERT_NO_FATAL_FAILURE(open(options));
  const platform::Pixels screen = test_picture();
  platform::Pixels video{};
  draw(video, screen);
  window_->step(0);
  int width = 0, height = 0;
  const auto shown = window_->read_back(width, height);
  ASSERT_EQ(width, 1366);
  expect_shows(shown, width, screen, 1, 363, 144);
}

// `screen` as SDL's own renderer drew it at `width` x `height` when it did the scaling itself:
// blocks at a whole-number size; otherwise sharp blocks at the next whole number above, then
// SDL's linear stretch down to the size. 0xRRGGBB for each pixel, row by row.
std::vector<std::uint32_t> stretched_by_sdl(const platform::Pixels& screen, int width, int height) {
  int prescale = platform::sdl::prescale_for({0, 0, width, height});
  if (prescale == 0) prescale = width / platform::kScreenWidth;  // blocks: the stretch copies
  SDL_Surface* blocks = SDL_CreateRGBSurfaceWithFormat(0, platform::kScreenWidth * prescale,
                                                       platform::kScreenHeight * prescale, 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  std::vector<std::uint32_t> pixels;
  if (blocks == nullptr || out == nullptr) {
    ADD_FAILURE() << SDL_GetError();
  } else {
    for (int y = 0; y < blocks->h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(blocks->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * blocks->pitch);
      for (int x = 0; x < blocks->w; ++x) {
        row[x] = 0xFF000000u | rgb(screen[static_cast<std::size_t>(
                                   y / prescale * platform::kScreenWidth + x / prescale)]);
      }
    }
    SDL_Rect to{0, 0, width, height};
    EXPECT_EQ(SDL_SoftStretchLinear(blocks, nullptr, out, &to), 0) << SDL_GetError();
    for (int y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(out->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * out->pitch);
      for (int x = 0; x < width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
  }
  SDL_FreeSurface(blocks);
  SDL_FreeSurface(out);
  return pixels;
}

// Reads the window back and compares its picture with `screen` as SDL's renderer drew it.
void expect_stretched_by_sdl(Window& window, const platform::Pixels& screen) {
  int width = 0, height = 0;
  const auto shown = window.read_back(width, height);
  const auto place = platform::sdl::place_picture(width, height);
  const auto want = stretched_by_sdl(screen, place.width, place.height);
  ASSERT_EQ(want.size(), static_cast<std::size_t>(place.width) * place.height);
  int wrong = 0;
  for (int y = 0; y < place.height && wrong < 5; ++y) {
    for (int x = 0; x < place.width && wrong < 5; ++x) {
      const auto got = shown[static_cast<std::size_t>((place.y + y) * width + place.x + x)];
      const auto expected = want[static_cast<std::size_t>(y * place.width + x)];
      if (got != expected) {
        ++wrong;
        ADD_FAILURE() << "at " << width << "x" << height << ", output pixel (" << x << ", " << y
                      << ") is " << std::hex << got << ", SDL's stretch gives " << expected;
      }
    }
  }
}

// The renderer copies what the window scaled itself, only where the screen changed: the
// output is still exactly what SDL's renderer drew when it scaled every frame whole, at
// whole-number sizes, fractions, below 640 rows in a wide window and in a tall one.
TEST_F(WindowTest, AtAnySizeOnlyTheChangedRowsAreScaledAndTheOutputIsSdlsOwnStretch) {
  const char* renderer = std::getenv("SDL_RENDER_DRIVER");
  if (renderer != nullptr && std::string(renderer) != "software") {
    GTEST_SKIP() << "a GPU filters by its own rounding";
  }
  const SDL_Point sizes[] = {{1280, 960},  {1278, 960},  {660, 495},  {1366, 768},
                             {1000, 1000}, {1920, 1080}, {1280, 1005}};
  // The platform keeps pointing at the screen it was given, also while the next window opens.
  platform::Pixels video{};
  for (const SDL_Point size : sizes) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    WindowOptions options;
    options.width = size.x;
    options.height = size.y;
    ASSERT_NO_FATAL_FAILURE(open(options));
    platform::Pixels screen = test_picture();
    draw(video, screen);
    window_->step(0);
    ASSERT_NO_FATAL_FAILURE(expect_stretched_by_sdl(*window_, screen));
    const auto place = platform::sdl::place_picture(size.x, size.y);
    // One screen row changed, then a band at the bottom edge: each scales the few output rows
    // that show it (a row at most two output rows more than its share), not the picture.
    const int most_rows_per_screen_row = place.height / platform::kScreenHeight + 3;
    for (const auto& [first_row, rows] : {std::pair{100, 1}, std::pair{473, 7}}) {
      for (int y = first_row; y < first_row + rows; ++y) {
        for (int x = 0; x < platform::kScreenWidth; ++x) {
          auto& pixel = screen[static_cast<std::size_t>(y * platform::kScreenWidth + x)];
          pixel = static_cast<std::uint8_t>((pixel + 5) % 16);
        }
      }
      const auto scaled_before = window_->scaled_rows();
      draw(video, screen);
      window_->step(0);
      ASSERT_NO_FATAL_FAILURE(expect_stretched_by_sdl(*window_, screen));
      const auto scaled = window_->scaled_rows() - scaled_before;
      EXPECT_LE(scaled, static_cast<std::uint64_t>(rows * most_rows_per_screen_row))
          << "rows " << first_row << " to " << first_row + rows - 1;
      EXPECT_GT(scaled, 0u);
    }
    window_.reset();
  }
}

TEST_F(WindowTest, TheWindowIsNeverSmallerThanTheScreen) {
  open(1);
  SDL_SetWindowSize(window_->sdl_window(), 320, 200);
  window_->step(0);
  int width = 0, height = 0;
  SDL_GetWindowSize(window_->sdl_window(), &width, &height);
  EXPECT_GE(width, 640);
  EXPECT_GE(height, 480);
  int min_width = 0, min_height = 0;
  SDL_GetWindowMinimumSize(window_->sdl_window(), &min_width, &min_height);
  EXPECT_EQ(min_width, 640);
  EXPECT_EQ(min_height, 480);
}

TEST_F(WindowTest, LeavingFullscreenGivesTheWindowItsSizeAndPlaceBack) {
  open(1);
  SDL_SetWindowPosition(window_->sdl_window(), 40, 30);
  window_->step(0);
  window_->toggle_fullscreen();
  window_->step(0);
  EXPECT_TRUE(window_->fullscreen());
  const auto in_fullscreen = window_->state();
  EXPECT_TRUE(in_fullscreen.fullscreen);
  EXPECT_EQ(in_fullscreen.width, 640) << "the size to remember is the window's";
  window_->toggle_fullscreen();
  window_->step(0);
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window_->sdl_window(), &x, &y);
  SDL_GetWindowSize(window_->sdl_window(), &width, &height);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_FALSE(window_->state().fullscreen);
}

// A rectangle as "WxH+X+Y", so that two compare in one check and a failure shows both.
std::string text_of(const SDL_Rect& rect) {
  return std::to_string(rect.w) + "x" + std::to_string(rect.h) + "+" + std::to_string(rect.x) +
         "+" + std::to_string(rect.y);
}

// The window's own X connection and window.
struct XWindow {
  Display* display = nullptr;
  ::Window window = 0;
};
XWindow x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    ADD_FAILURE() << "not an X window";
    return {};
  }
  return {info.info.x11.display, info.info.x11.window};
}

// Where the window really is on the X display, as the X server has it: SDL's own idea of the
// size is what went wrong when fullscreen was asked for without a window manager.
SDL_Rect x_geometry(SDL_Window* window) {
  const XWindow on_x = x_window_of(window);
  if (on_x.display == nullptr) return {};
  Display* display = on_x.display;
  XSync(display, False);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, on_x.window, &attributes);
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, on_x.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

// The colour of pixel (x, y) of the window as the X server shows it, 0xRRGGBB.
std::uint32_t x_pixel(SDL_Window* window, int x, int y) {
  const XWindow on_x = x_window_of(window);
  if (on_x.display == nullptr) return 0;
  XSync(on_x.display, False);
  XImage* image = XGetImage(on_x.display, on_x.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    ADD_FAILURE() << "cannot read the window's pixel";
    return 0;
  }
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return pixel;
}

// On an X server with no window manager (xvfb-run's), run by the window_bare_x test.
class BareXTest : public WindowOnPlatformTest {
 protected:
  void SetUp() override {
    if (std::getenv("KIEMURA_TEST_BARE_X") == nullptr) GTEST_SKIP() << "needs a bare X server";
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Lets the X server and SDL catch up with a change of the window.
  void settle() {
    for (int i = 0; i < 60; ++i) window_->step(10);
  }
};

TEST_F(BareXTest, FullscreenCoversTheScreenAndLeavingItGivesTheWindowBack) {
  WindowOptions options;
  options.scale = 1;
  ASSERT_NO_FATAL_FAILURE(open(options));
  settle();
  SDL_Rect screen{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
  const SDL_Rect before = x_geometry(window_->sdl_window());
  EXPECT_EQ(before.w, 640);
  EXPECT_EQ(before.h, 480);
  // Centred on the screen.
  EXPECT_EQ(before.x, (screen.w - 640) / 2);
  EXPECT_EQ(before.y, (screen.h - 480) / 2);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first" : "second");
    window_->toggle_fullscreen();
    settle();
    EXPECT_TRUE(window_->fullscreen());
    const SDL_Rect full = x_geometry(window_->sdl_window());
    EXPECT_EQ(text_of(full), text_of(screen));
    // The picture is laid out for the size the window really has.
    int width = 0, height = 0;
    window_->read_back(width, height);
    EXPECT_EQ(width, screen.w);
    EXPECT_EQ(height, screen.h);

    window_->toggle_fullscreen();
    settle();
    EXPECT_FALSE(window_->fullscreen());
    const SDL_Rect after = x_geometry(window_->sdl_window());
    EXPECT_EQ(text_of(after), text_of(before));
  }
}

TEST_F(BareXTest, StartingInFullscreenCoversTheScreen) {
  // A one-pixel frame along the top and bottom of the screen, there before the window opens.
  platform::Pixels frame{};
  for (int x = 0; x < platform::kScreenWidth; ++x) {
    frame[static_cast<std::size_t>(x)] = 15;
    frame[static_cast<std::size_t>((platform::kScreenHeight - 1) * platform::kScreenWidth + x)] =
        15;
  }
  machine_.attach_screen(frame);
  machine_.begin_screen_write();
  machine_.end_screen_write();
  WindowOptions options;
  options.fullscreen = true;
  ASSERT_NO_FATAL_FAILURE(open(options));
  settle();
  SDL_Rect screen{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
  const SDL_Rect full = x_geometry(window_->sdl_window());
  EXPECT_EQ(full.w, screen.w);
  EXPECT_EQ(full.h, screen.h);
  // What the X server shows: the frame at the top and bottom of the picture, black between.
  const auto place = platform::sdl::place_picture(full.w, full.h);
  const int middle = place.x + place.width / 2;
  EXPECT_EQ(x_pixel(window_->sdl_window(), middle, place.y), 0xFFFFFFu);
  EXPECT_EQ(x_pixel(window_->sdl_window(), middle, place.y + place.height - 1), 0xFFFFFFu);
  EXPECT_EQ(x_pixel(window_->sdl_window(), middle, place.y + place.height / 2), 0u);
  window_->toggle_fullscreen();
  settle();
  const SDL_Rect after = x_geometry(window_->sdl_window());
  EXPECT_LT(after.w, screen.w);
  EXPECT_GE(after.w, 640);
  EXPECT_EQ(after.w * 3, after.h * 4) << "the window opens at a whole-number scale";
}

TEST_F(BareXTest, AScaleTooLargeForTheScreenFallsBackToOneThatFitsAndSaysSo) {
  std::ostringstream notes;
  WindowOptions options;
  options.scale = 2;
  options.notes = &notes;
  ASSERT_NO_FATAL_FAILURE(open(options));
  settle();
  SDL_Rect screen{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0);
  ASSERT_LT(screen.h, 960) << "the test's screen is the size of a laptop's";
  const SDL_Rect opened = x_geometry(window_->sdl_window());
  EXPECT_EQ(opened.w, 640);
  EXPECT_EQ(opened.h, 480);
  EXPECT_EQ(notes.str(), "kiemura: --scale 2 needs 1280x960, more than the desktop's " +
                             std::to_string(screen.w) + "x" + std::to_string(screen.h) +
                             "; opening at --scale 1\n");
}

// A property of 32-bit items (which Xlib hands over in longs), or of bytes, as the X server has it.
// Calls `take(data, count)` when the property is there in `format`.
template <typename Take>
void x_property(const XWindow& where, const char* name, int format, long longest,
                const Take& take) {
  XSync(where.display, False);
  const Atom property = XInternAtom(where.display, name, False);
  Atom type = 0;
  int had_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(where.display, where.window, property, 0, longest, False, AnyPropertyType,
                         &type, &had_format, &count, &after, &data) == Success &&
      data != nullptr && had_format == format) {
    take(data, count);
  }
  if (data != nullptr) XFree(data);
}
std::vector<unsigned long> x_longs(const XWindow& where, const char* name) {
  std::vector<unsigned long> items;
  x_property(where, name, 32, 1 << 20, [&](const unsigned char* data, unsigned long count) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  });
  return items;
}
std::string x_text(const XWindow& where, const char* name) {
  std::string text;
  x_property(where, name, 8, 4096, [&](const unsigned char* data, unsigned long count) {
    text.assign(reinterpret_cast<const char*>(data), count);
  });
  return text;
}

// The window manager of the window_wm test (openbox), seen through an X connection of the
// test's own that hears the root window's property changes. The window manager starts beside
// the test, frames new windows and lets go of destroyed ones in its own time, and it loses
// track of windows that meet those moments: one mapped while it starts may never be framed,
// and a window made while it still lets go of a destroyed one of the same XID (a new X
// connection is handed the XIDs of the last one closed) may never be managed. The tests wait
// for its own signs instead: an answer from its event loop, and the list of the windows it
// manages.
class WindowManagerWatch {
 public:
  WindowManagerWatch() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr)
      XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
  }
  ~WindowManagerWatch() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  WindowManagerWatch(const WindowManagerWatch&) = delete;
  WindowManagerWatch& operator=(const WindowManagerWatch&) = delete;

  // True once the window manager answers in its event loop: while it starts, a window mapped
  // may be taken in without a frame and a request may be dropped.
  bool at_work() {
    if (display_ == nullptr) return false;
    const ::Window root = DefaultRootWindow(display_);
    // A window that is never mapped asks for the frame it would have, again until answered.
    const ::Window probe = XCreateSimpleWindow(display_, root, 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display_, probe, PropertyChangeMask);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    const bool answered = until(
        [&] {
          if (has_property(probe, "_NET_FRAME_EXTENTS")) return true;
          XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                     &request);
          return false;
        },
        std::chrono::milliseconds(100));
    XDestroyWindow(display_, probe);
    return answered;
  }

  // True once the window manager manages no window.
  bool idle() {
    return display_ != nullptr && until([&] {
             return x_longs(XWindow{display_, DefaultRootWindow(display_)}, "_NET_CLIENT_LIST")
                 .empty();
           });
  }

  // True once `done()` holds, looked at again at each event of this connection (a property of
  // the root window or of its own windows changed) and at least every `again`; false after a
  // generous limit.
  template <typename Done>
  bool until(const Done& done, std::chrono::milliseconds again = testing_support::kGenerousLimit) {
    return testing_support::until_done(done, [&](std::chrono::milliseconds left) {
      if (XEventsQueued(display_, QueuedAfterFlush) > 0) {
        while (XPending(display_) > 0) {
          XEvent event;
          XNextEvent(display_, &event);
        }
        return;
      }
      pollfd wait{ConnectionNumber(display_), POLLIN, 0};
      poll(&wait, 1, static_cast<int>(std::min(left, again).count()));
    });
  }

 private:
  bool has_property(::Window window, const char* name) {
    const Atom wanted = XInternAtom(display_, name, False);
    int count = 0;
    Atom* properties = XListProperties(display_, window, &count);
    const bool has = properties != nullptr &&
                     std::find(properties, properties + count, wanted) != properties + count;
    if (properties != nullptr) XFree(properties);
    return has;
  }

  Display* display_;
};

// On a real X server, with a window manager (window_wm) or without one (window_bare_x): what
// the desktop sees of the window, and the keyboard focus given to another window as a user's
// click would.
class DesktopXTest : public WindowOnPlatformTest {
 protected:
  void SetUp() override {
    if (std::getenv("KIEMURA_TEST_BARE_X") == nullptr &&
        std::getenv("KIEMURA_TEST_WM") == nullptr) {
      GTEST_SKIP() << "needs an X server";
    }
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (std::getenv("KIEMURA_TEST_WM") != nullptr) {
      wm_.emplace();
      ASSERT_TRUE(wm_->at_work()) << "no window manager";
    }
  }
  // The next test's windows are made once the window manager has let go of this one's.
  void TearDown() override {
    WindowOnPlatformTest::TearDown();
    if (wm_) {
      EXPECT_TRUE(wm_->idle()) << "the window manager keeps a window of the test";
    }
  }
  // Serves the window until `done` is true, up to a generous limit.
  template <typename Done>
  bool serve_until(const Done& done) {
    return testing_support::until_done(done, [&](std::chrono::milliseconds left) {
      window_->step(static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 10)));
    });
  }
  // Closes the window and shuts SDL down; the next window is made once the window manager has
  // let go of this one.
  void close_window() {
    window_.reset();
    SDL_Quit();
    if (wm_) {
      ASSERT_TRUE(wm_->idle()) << "the window manager keeps the closed window";
    }
  }

  std::optional<WindowManagerWatch> wm_;  // under a window manager
};

TEST_F(DesktopXTest, TheWindowsIconIsTheProgramsAtSeveralSharpSizes) {
  WindowOptions options;
  options.icon = {app::kIconPixels.data(), app::kIconSide};
  open(options);
  const auto icon = x_longs(x_window_of(window_->sdl_window()), "_NET_WM_ICON");
  std::vector<int> sides;
  std::size_t at = 0;
  int wrong = 0;
  while (at + 2 <= icon.size()) {
    const auto side = static_cast<int>(icon[at]);
    ASSERT_EQ(icon[at + 1], icon[at]) << "a square icon";
    ASSERT_LE(at + 2 + static_cast<std::size_t>(side) * side, icon.size());
    const int scale = side / app::kIconSide;
    ASSERT_EQ(scale * app::kIconSide, side);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const auto& rgb = platform::kPalette[app::kIconPixels[static_cast<std::size_t>(
            y / scale * app::kIconSide + x / scale)]];
        const unsigned long want =
            0xFF000000ul | static_cast<unsigned long>(rgb.r) << 16 | rgb.g << 8 | rgb.b;
        wrong += (icon[at + 2 + static_cast<std::size_t>(y) * side + x] & 0xFFFFFFFFul) != want;
      }
    }
    sides.push_back(side);
    at += 2 + static_cast<std::size_t>(side) * side;
  }
  EXPECT_EQ(at, icon.size());
  EXPECT_EQ(sides, (std::vector<int>{16, 32, 48, 64, 128}));
  EXPECT_EQ(wrong, 0);
}

TEST_F(DesktopXTest, GivingTheFocusToAnotherWindowHoldsTheGameUntilItComesBack) {
  open(WindowOptions{});
  const XWindow ours = x_window_of(window_->sdl_window());
  Display* display = ours.display;
  // Another program's window, beside ours.
  const ::Window other =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  XMapWindow(display, other);
  XSync(display, False);
  ASSERT_TRUE(serve_until([&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, other, &attributes);
    return attributes.map_state == IsViewable;
  }));
  XSetInputFocus(display, ours.window, RevertToParent, CurrentTime);
  ASSERT_TRUE(serve_until(
      [&] { return (SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_INPUT_FOCUS) != 0; }));
  EXPECT_FALSE(machine_.held());

  XSetInputFocus(display, other, RevertToParent, CurrentTime);
  ASSERT_TRUE(serve_until([&] { return machine_.held(); })) << "the game is not held";
  EXPECT_EQ(x_text(ours, "_NET_WM_NAME"), "Kiemura (paused)");

  XSetInputFocus(display, ours.window, RevertToParent, CurrentTime);
  ASSERT_TRUE(serve_until([&] { return !machine_.held(); })) << "the game stays held";
  EXPECT_EQ(x_text(ours, "_NET_WM_NAME"), "Kiemura");
  XDestroyWindow(display, other);
  XSync(display, False);
}

// Under a window manager (openbox, started by the window_wm test).
class WindowManagerTest : public DesktopXTest {
 protected:
  void SetUp() override {
    if (std::getenv("KIEMURA_TEST_WM") == nullptr) GTEST_SKIP() << "needs a window manager";
    DesktopXTest::SetUp();
  }

  // Serves the window until its frame (its borders `top`, `left`, `bottom` and `right` around
  // it) lies on `usable`, as the X server has it; whether it came there.
  testing::AssertionResult frame_comes_onto(const SDL_Rect& usable, int top, int left, int bottom,
                                            int right) {
    SDL_Rect frame{};
    if (serve_until([&] {
          const SDL_Rect inside = x_geometry(window_->sdl_window());
          frame = {inside.x - left, inside.y - top, inside.w + left + right,
                   inside.h + top + bottom};
          return frame.x >= usable.x && frame.y >= usable.y &&
                 frame.x + frame.w <= usable.x + usable.w &&
                 frame.y + frame.h <= usable.y + usable.h;
        })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << text_of(frame) << " on " << text_of(usable);
  }
};

TEST_F(WindowManagerTest, AMaximisedWindowIsKeptMaximisedWithTheSizeItGoesBackTo) {
  WindowOptions options;
  options.width = 800;
  options.height = 600;
  open(options);
  SDL_MaximizeWindow(window_->sdl_window());
  ASSERT_TRUE(serve_until(
      [&] { return (SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_MAXIMIZED) != 0; }));
  int width = 0, height = 0;
  ASSERT_TRUE(serve_until([&] {
    SDL_GetWindowSize(window_->sdl_window(), &width, &height);
    return width > 800;
  }));
  const auto kept = window_->state();
  EXPECT_TRUE(kept.maximised);
  EXPECT_FALSE(kept.fullscreen);
  EXPECT_EQ(kept.width, 800);
  EXPECT_EQ(kept.height, 600);
  ASSERT_NO_FATAL_FAILURE(close_window());

  // The next run: maximised again, and back to 800x600 when the user restores it.
  options.maximised = true;
  open(options);
  ASSERT_TRUE(serve_until([&] {
    return (SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_MAXIMIZED) != 0;
  })) << "not maximised";
  ASSERT_TRUE(serve_until([&] {
    SDL_GetWindowSize(window_->sdl_window(), &width, &height);
    return width > 800;
  }));
  SDL_RestoreWindow(window_->sdl_window());
  ASSERT_TRUE(serve_until([&] {
    SDL_GetWindowSize(window_->sdl_window(), &width, &height);
    return (SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_MAXIMIZED) == 0 &&
           width == 800 && height == 600;
  })) << width
      << "x" << height;
  EXPECT_FALSE(window_->state().maximised);
}

TEST_F(WindowManagerTest, ASizeTooLargeForTheUsableAreaOpensWithItsFrameOnIt) {
  // A panel along the bottom of the screen, which the window manager keeps free.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  constexpr int kPanel = 40;
  const ::Window panel = XCreateSimpleWindow(display, DefaultRootWindow(display), 0,
                                             screen_height - kPanel, screen_width, kPanel, 0, 0, 0);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, panel, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  const long strut[12] = {0, 0, 0, kPanel, 0, 0, 0, 0, 0, 0, 0, screen_width - 1};
  XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  XMapWindow(display, panel);
  XSync(display, False);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Rect usable{};
  ASSERT_TRUE(wm_->until([&] {
    return SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h == screen_height - kPanel;
  })) << "the window manager leaves no room for the panel: "
      << text_of(usable);

  // As a run that ended maximised on a larger desktop would have kept it.
  WindowOptions options;
  options.width = screen_width;
  options.height = screen_height;
  open(options);
  int top = 0, left = 0, bottom = 0, right = 0;
  ASSERT_TRUE(serve_until([&] {
    return SDL_GetWindowBordersSize(window_->sdl_window(), &top, &left, &bottom, &right) == 0 &&
           top > 0;
  })) << "no frame";
  // The window is moved and sized to fit once its frame is known.
  EXPECT_TRUE(frame_comes_onto(usable, top, left, bottom, right));
  window_.reset();
  XDestroyWindow(display, panel);
  XCloseDisplay(display);
}

// The first run on a desktop where the window at one scale fits the usable area but its frame
// does not (openbox on 1280x1024: a 1280x960 window is 1282 pixels wide framed): the window is
// at the largest whole-number scale whose frame fits, not at a fraction shrunk for the frame.
TEST_F(WindowManagerTest, TheFirstRunOpensAtTheLargestWholeScaleWhoseFrameFits) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  open(WindowOptions{});
  int top = 0, left = 0, bottom = 0, right = 0;
  const auto framed_fits = [&](int width, int height) {
    return width + left + right <= usable.w && height + top + bottom <= usable.h;
  };
  // Until the window manager has framed the window and the window has fitted itself to that.
  int width = 0, height = 0;
  ASSERT_TRUE(serve_until([&] {
    SDL_GetWindowSize(window_->sdl_window(), &width, &height);
    return SDL_GetWindowBordersSize(window_->sdl_window(), &top, &left, &bottom, &right) == 0 &&
           top > 0 && framed_fits(width, height);
  })) << width
      << "x" << height << " framed +" << left + right << "+" << top + bottom << " on "
      << text_of(usable);
  const int scale = width / platform::kScreenWidth;
  EXPECT_EQ(width, platform::kScreenWidth * scale) << "not a whole-number scale";
  EXPECT_EQ(height, platform::kScreenHeight * scale) << "not a whole-number scale";
  EXPECT_FALSE(
      framed_fits(platform::kScreenWidth * (scale + 1), platform::kScreenHeight * (scale + 1)))
      << "scale " << scale + 1 << " fits too";
  // And the frame on the usable area, once the window manager has moved it there.
  EXPECT_TRUE(frame_comes_onto(usable, top, left, bottom, right));
}

// A maximised window, and one the user made a size that is no whole number of 640x480: a frame
// that changes a few screen rows scales a few output rows, and the picture is SDL's own sharp
// bilinear stretch of the screen.
TEST_F(WindowManagerTest, MaximisedOrAtAFractionAFrameScalesOnlyTheRowsItChanged) {
  enum class Size { maximised, fraction };
  // The platform keeps pointing at the screen it was given, also while the next window opens.
  platform::Pixels video{};
  for (const Size size : {Size::maximised, Size::fraction}) {
    SCOPED_TRACE(size == Size::maximised ? "maximised" : "1000x700");
    WindowOptions options;
    options.width = 800;
    options.height = 600;
    open(options);
    int width = 0, height = 0;
    if (size == Size::maximised) {
      SDL_MaximizeWindow(window_->sdl_window());
      ASSERT_TRUE(serve_until([&] {
        SDL_GetWindowSize(window_->sdl_window(), &width, &height);
        return (SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_MAXIMIZED) != 0 &&
               width > 800;
      })) << "not maximised";
    } else {
      SDL_SetWindowSize(window_->sdl_window(), 1000, 700);
      ASSERT_TRUE(serve_until([&] {
        SDL_GetWindowSize(window_->sdl_window(), &width, &height);
        return width == 1000 && height == 700;
      })) << width
          << "x" << height;
    }
    platform::Pixels screen = test_picture();
    machine_.attach_screen(video);
    machine_.begin_screen_write();
    video = screen;
    machine_.end_screen_write();
    ASSERT_TRUE(serve_until([&] { return window_->shown_generation() > 0; }));
    ASSERT_NO_FATAL_FAILURE(expect_stretched_by_sdl(*window_, screen));
    // One screen row changed. A window manager may still resize the window meanwhile, which
    // scales the whole picture anew: then once more.
    std::uint64_t scaled = 0;
    int tries = 0, output_width = 0, output_height = 0;
    for (bool same_size = false; !same_size && tries < 5; ++tries) {
      for (int x = 0; x < platform::kScreenWidth; ++x) {
        auto& pixel = screen[static_cast<std::size_t>(200 * platform::kScreenWidth + x)];
        pixel = static_cast<std::uint8_t>((pixel + 5) % 16);
      }
      SDL_GetRendererOutputSize(SDL_GetRenderer(window_->sdl_window()), &width, &height);
      const auto scaled_before = window_->scaled_rows();
      const auto shown_before = window_->shown_generation();
      machine_.begin_screen_write();
      video = screen;
      machine_.end_screen_write();
      ASSERT_TRUE(serve_until([&] { return window_->shown_generation() > shown_before; }));
      ASSERT_NO_FATAL_FAILURE(expect_stretched_by_sdl(*window_, screen));
      scaled = window_->scaled_rows() - scaled_before;
      SDL_GetRendererOutputSize(SDL_GetRenderer(window_->sdl_window()), &output_width,
                                &output_height);
      same_size = output_width == width && output_height == height;
    }
    const auto place = platform::sdl::place_picture(width, height);
    EXPECT_GT(scaled, 0u);
    EXPECT_LE(scaled, static_cast<std::uint64_t>(place.height / platform::kScreenHeight + 3))
        << "at " << width << "x" << height << " after " << tries << " tries";
    ASSERT_NO_FATAL_FAILURE(close_window());
  }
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
