// Watching a recording in the window, under an X server of the test's own (xvfb-run): the
// title bar says what is watched, paused and four times as fast; the last picture stands, the
// same as the replay's last screen, until a key; Esc and a closed window stop; a replay that
// goes differently says so in the title and on standard error with status 2; a refused
// recording gets the messages of --replay. Without a session bus the program starts none; with
// the user's bus it still connects there. The test waits for the program's own signs: the
// window's title, read through X's property events, its messages, and its connection.
// GoogleTest before Xlib, whose macros (None, Bool) would otherwise rename its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "platform/palette.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"
#include "support/process.hpp"
#include "support/recording_text.hpp"
#include "support/scratch_dir.hpp"

namespace {

using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::Stream;
using namespace std::chrono_literals;

const std::string kRecording =
    std::string(KIEMURA_TEST_DIR) + "/recordings/turn_into_the_top_wall.rec";
const std::string kName = "turn_into_the_top_wall.rec";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A window may go between being listed and being read (the program's window as it closes):
// Xlib's default handler would end the test for that.
int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

// The X display, watched for the program's window and the changes of its title.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSetErrorHandler(ignore_x_error);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    net_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool open() const { return display_ != nullptr; }

  // What a wait does when the window found last goes before the title comes.
  enum class Gone { keep_waiting, stop };

  // Waits until a top-level window's title starts with `prefix`; its whole title, or empty
  // when `limit` passed first (or the window went, with Gone::stop).
  std::string wait_for_title(const std::string& prefix, std::chrono::milliseconds limit = 30000ms,
                             Gone gone = Gone::keep_waiting) {
    return wait_for([&prefix](const std::string& title) { return title.rfind(prefix, 0) == 0; },
                    limit, gone);
  }
  // Waits until a top-level window's title is `wanted`, no more and no less.
  std::string wait_for_exact_title(const std::string& wanted) {
    return wait_for([&wanted](const std::string& title) { return title == wanted; }, 30000ms,
                    Gone::keep_waiting);
  }

  // The window found last, as xdotool names it.
  std::string window_id() const { return std::to_string(window_); }

  // Asks the window to close, as a window manager does for its close button.
  void close_window() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XFlush(display_);
  }

  // The window's 640x480 pixels as colour numbers (16 where a pixel is no colour of the 16).
  std::vector<int> picture() {
    std::vector<int> colours;
    XImage* image = XGetImage(display_, window_, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (image == nullptr) return colours;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        int number = 16;
        for (int c = 0; c < 16; ++c) {
          const auto& rgb = platform::kPalette[static_cast<std::size_t>(c)];
          if (pixel == (static_cast<unsigned long>(rgb.r) << 16 |
                        static_cast<unsigned long>(rgb.g) << 8 | rgb.b)) {
            number = c;
            break;
          }
        }
        colours.push_back(number);
      }
    }
    XDestroyImage(image);
    return colours;
  }

 private:
  std::string wait_for(const std::function<bool(const std::string&)>& wanted,
                       std::chrono::milliseconds limit, Gone gone) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const Window window : top_level_windows()) {
        const std::string title = title_of(window);
        if (wanted(title)) {
          window_ = window;
          window_gone_ = false;
          return title;
        }
      }
      if (gone == Gone::stop && window_gone_) return {};
      // Until the next event: a window made or mapped, or a title changed.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      if (XPending(display_) == 0) {
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
          window_gone_ = true;
        }
      }
    }
  }

  std::vector<Window> top_level_windows() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        windows.push_back(children[i]);
        // Told of every change of its title from now on.
        XSelectInput(display_, children[i], PropertyChangeMask | StructureNotifyMask);
      }
      if (children != nullptr) XFree(children);
    }
    return windows;
  }

  std::string title_of(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window, net_name_, 0, 1024, False, utf8_, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
  }

  ::Display* display_ = nullptr;
  Atom utf8_ = None;
  Atom net_name_ = None;
  Window window_ = 0;
  bool window_gone_ = false;  // the window found last was destroyed
};

class Watching : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(display_.open());
  }

  // The program watching `recording`, with a home of its own, silent, at 640x480; `session`:
  // the environment's settings of the session bus (none at all by default).
  std::unique_ptr<Child> watch(const std::string& recording,
                               std::vector<std::string> session = {
                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null"}) {
    ChildOptions options;
    options.environment = {"HOME=" + scratch_.path().string(),
                           "XDG_CONFIG_HOME=" + (scratch_.path() / "config").string()};
    options.environment.insert(options.environment.end(), session.begin(), session.end());
    return std::make_unique<Child>(
        std::vector<std::string>{KIEMURA_BINARY, "--watch", recording, "--mute", "--scale", "1"},
        options);
  }

  // Keys typed at the program's window as a player types them: xdotool's key names, separated
  // by spaces, one after the other.
  void type(const std::string& keys) {
    std::vector<std::string> command{KIEMURA_XDOTOOL, "windowfocus", "--sync", display_.window_id(),
                                     "key"};
    std::istringstream names(keys);
    for (std::string name; names >> name;) command.push_back(name);
    const auto result = testing_support::run_child(command);
    ASSERT_EQ(result.exit_status, 0) << result.err;
  }

  std::string recording_file(const std::string& name, const std::string& text) {
    const auto path = scratch_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  testing_support::ScratchDir scratch_{"kiemura_watching"};
  Screen display_;
};

// The last screen of the recording, as the headless replay has it.
std::vector<int> replayed_last_screen(const std::string& text) {
  const auto parsed = platform::record::parse_recording(text);
  platform::record::StringSink events;
  platform::record::ReplayPlatform machine(*parsed.recording, events);
  app::run_program(machine);
  return {machine.last_screen().begin(), machine.last_screen().end()};
}

TEST_F(Watching, ToTheEndFourTimesAsFastThenTheLastPictureStandsUntilAKey) {
  const auto child = watch(kRecording);
  ASSERT_EQ(display_.wait_for_title("Kiemura: watching"), "Kiemura: watching " + kName)
      << child->err();
  const auto start = std::chrono::steady_clock::now();
  type("Right");
  EXPECT_EQ(display_.wait_for_title("Kiemura: watching " + kName + " ("),
            "Kiemura: watching " + kName + " (4\u00D7 as fast)");
  ASSERT_EQ(display_.wait_for_title("Kiemura: " + kName + " is over"),
            "Kiemura: " + kName + " is over; press a key")
      << child->err();
  // The game took its recorded time, at four times the pace (and not the moment that
  // replaying it takes).
  const auto watched = std::chrono::steady_clock::now() - start;
  const auto span = testing_support::clock_span(read_file(kRecording));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(watched).count(),
            (span.second - span.first) / 4);
  // The window shows what the replay ends with, pixel for pixel.
  const std::vector<int> picture = display_.picture();
  EXPECT_TRUE(picture == replayed_last_screen(read_file(kRecording)))
      << "the last picture is not the replay's last screen";
  type("space");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(Watching, SpacePausesAndResumesAndEscStops) {
  const auto child = watch(kRecording);
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  type("space");
  EXPECT_EQ(display_.wait_for_title("Kiemura: watching " + kName + " ("),
            "Kiemura: watching " + kName + " (paused)");
  type("space");
  EXPECT_EQ(display_.wait_for_exact_title("Kiemura: watching " + kName),
            "Kiemura: watching " + kName);
  // Esc stops then: the → typed right after it is never taken, and the window goes.
  type("Escape Right");
  EXPECT_EQ(
      display_.wait_for_title("Kiemura: watching " + kName + " (", 30000ms, Screen::Gone::stop),
      "");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(Watching, AClosedWindowStops) {
  const auto child = watch(kRecording);
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  display_.close_window();
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(Watching, AReplayThatGoesDifferentlySaysWhereInTheTitleAndOnStandardError) {
  // Another turn during play: the snake meets the wall elsewhere.
  std::string text = read_file(kRecording);
  const auto turn = text.find("k 716 e0 4d");
  ASSERT_NE(turn, std::string::npos);
  text.replace(turn, 11, "k 716 e0 4b");
  const std::string path = recording_file("other.rec", testing_support::with_fresh_checksums(text));
  const auto child = watch(path);
  ASSERT_TRUE(child->wait_for_output("the replay went differently from the recording", 30000ms,
                                     Stream::errors))
      << child->err();
  EXPECT_NE(display_.wait_for_title("Kiemura: other.rec went differently"), "");
  type("space");
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 2);
  // The one line that --replay gives, line feed and all.
  const auto replayed = testing_support::run_child({KIEMURA_BINARY, "--replay", path});
  EXPECT_EQ(replayed.exit_status, 2);
  EXPECT_EQ(result.err.rfind(path + ": the replay went differently from the recording", 0), 0U)
      << result.err;
  EXPECT_EQ(result.err, replayed.err);
}

// With no session bus, named or at $XDG_RUNTIME_DIR/bus, libdbus would run `dbus-launch
// --autolaunch` from PATH, and where dbus-x11 is installed that daemon outlives the game. A
// dbus-launch of the test's own, first in PATH, notes each run.
TEST_F(Watching, WithoutASessionBusNoneIsLaunched) {
  const auto bin = scratch_.path() / "bin";
  std::filesystem::create_directory(bin);
  const auto launched = scratch_.path() / "dbus-launch-ran";
  std::ofstream(bin / "dbus-launch")
      << "#!/bin/sh\necho \"$*\" >> '" << launched.string() << "'\nexit 1\n";
  std::filesystem::permissions(bin / "dbus-launch", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const auto child = watch(kRecording, {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                        "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin")});
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  display_.close_window();
  const auto result = child->finish();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(std::filesystem::exists(launched)) << "dbus-launch ran: " << read_file(launched);
}

// The user's bus at $XDG_RUNTIME_DIR/bus, with no address named: the program still connects to
// it (SDL asks the screensaver there to stay off). The test's socket takes the connection and
// closes it, which libdbus takes as no bus at once.
TEST_F(Watching, TheUsersBusIsStillUsed) {
  const auto runtime = scratch_.path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(bus, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string bus_path = (runtime / "bus").string();
  ASSERT_LT(bus_path.size(), sizeof address.sun_path);
  std::copy(bus_path.begin(), bus_path.end(), address.sun_path);
  ASSERT_EQ(bind(bus, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(bus, 4), 0);
  const auto child =
      watch(kRecording, {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtime.string()});
  pollfd waiting{bus, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 30000), 1) << "no connection to the user's bus; " << child->err();
  const int connection = accept4(bus, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_GE(connection, 0);
  if (connection >= 0) close(connection);
  ASSERT_FALSE(display_.wait_for_title("Kiemura: watching").empty()) << child->err();
  display_.close_window();
  EXPECT_EQ(child->finish().exit_status, 0);
  close(bus);
}

TEST_F(Watching, ARefusedRecordingGetsTheMessagesOfReplayAndNoWindow) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // after the file name, where the case is about the message
  };
  const Case cases[] = {
      {"not_a_recording.rec", "hello\n", ""},
      {"empty.rec", "", ""},
      {"crlf.rec", "kiemura-recording 2\r\nt 1 43200000000\r\n", ""},
      {"other_version.rec", "kiemura-recording 3\n", ""},
      {"the_program.rec", read_file(KIEMURA_BINARY), ":1: not a recording of kiemura\n"},
      {"picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16),
       ":1: not a recording of kiemura\n"},
  };
  for (const Case& c : cases) {
    const std::string path = recording_file(c.name, c.text);
    const auto replayed = testing_support::run_child({KIEMURA_BINARY, "--replay", path});
    const auto watched = watch(path)->finish();
    EXPECT_EQ(watched.exit_status, 2) << c.name;
    EXPECT_EQ(watched.err, replayed.err) << c.name;
    EXPECT_EQ(replayed.exit_status, 2) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(watched.err, path + c.message);
    }
  }
  const auto missing = watch((scratch_.path() / "missing.rec").string())->finish();
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("cannot open recording"), std::string::npos) << missing.err;
}

}  // namespace
