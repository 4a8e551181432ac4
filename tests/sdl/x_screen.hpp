// Test helper for the window tests that run the program in a child process on an X server of
// their own: the display, watched for the program's window and the changes of its title, and
// the window's picture read back.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would otherwise rename its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/palette.hpp"
#include "support/process.hpp"
#include "support/x_close_request.hpp"

namespace testing_support {

// A window may go between being listed and being read (the program's window as it closes):
// Xlib's default handler would end the test for that.
inline int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

// The X display, watched for the program's window and the changes of its title.
class XScreen {
 public:
  XScreen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSetErrorHandler(ignore_x_error);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    net_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~XScreen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool open() const { return display_ != nullptr; }

  // What a wait does when the window found last goes before the title comes.
  enum class Gone { keep_waiting, stop };

  // Waits until a top-level window's title starts with `prefix`; its whole title, or empty
  // when `limit` passed first (or the window went, with Gone::stop).
  std::string wait_for_title(const std::string& prefix,
                             std::chrono::milliseconds limit = std::chrono::seconds(30),
                             Gone gone = Gone::keep_waiting) {
    return wait_for([&prefix](const std::string& title) { return title.rfind(prefix, 0) == 0; },
                    limit, gone);
  }
  // Waits until a top-level window's title is `wanted`, no more and no less.
  std::string wait_for_exact_title(const std::string& wanted) {
    return wait_for([&wanted](const std::string& title) { return title == wanted; },
                    std::chrono::seconds(30), Gone::keep_waiting);
  }

  // The window found last, as xdotool names it.
  std::string window_id() const { return std::to_string(window_); }
  Window found() const { return window_; }
  // Makes `window` the one the calls below act on.
  void select(Window window) { window_ = window; }
  // The waits for a title pass over the window found last from now on: another program's
  // window with the same title is found next.
  void skip_found() { skipped_.push_back(window_); }
  void skip_none() { skipped_.clear(); }

  // Waits until the title of the window found last is one that `wanted` takes; the title, or
  // empty when `limit` passed first.
  std::string wait_for_own_title(const std::function<bool(const std::string&)>& wanted,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string title = title_of(window_);
      if (wanted(title)) return title;
      if (!wait_for_events(end)) return {};
    }
  }

  // Waits until the window found last is shown (mapped), or no longer shown (hidden or gone),
  // as `shown` says; false when `limit` passed first.
  bool wait_until_shown(bool shown, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // A window that is gone makes the request fail, which is an answer here.
      XWindowAttributes attributes{};
      const bool viewable = XGetWindowAttributes(display_, window_, &attributes) != 0 &&
                            attributes.map_state == IsViewable;
      if (viewable == shown) return true;
      // Until the next event: the window mapped, unmapped or destroyed.
      if (!wait_for_events(end)) return false;
    }
  }

  // Moves the window found last to (x, y) of the screen, as a window manager would; with none
  // the move is done once the server has the request.
  void move_window(int x, int y) {
    XMoveWindow(display_, window_, x, y);
    XSync(display_, False);
  }

  // Asks the window to close, as a window manager does for its close button.
  void close_window() { ask_window_to_close(display_, window_); }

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
        if (std::find(skipped_.begin(), skipped_.end(), window) != skipped_.end()) continue;
        const std::string title = title_of(window);
        if (wanted(title)) {
          window_ = window;
          window_gone_ = false;
          return title;
        }
      }
      if (gone == Gone::stop && window_gone_) return {};
      // Until the next event: a window made or mapped, or a title changed.
      if (!wait_for_events(end)) return {};
    }
  }

  // Waits for the next events until `end` and takes them, noting whether the window found last
  // was destroyed; false when `end` came first.
  bool wait_for_events(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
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
    return true;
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
  std::vector<Window> skipped_;
};

// Keys typed at the X window `window_id` as a player types them: xdotool's key names,
// separated by spaces, one after the other.
inline void type_keys(const std::string& xdotool, const std::string& window_id,
                      const std::string& keys) {
  std::vector<std::string> command{xdotool, "windowfocus", "--sync", window_id, "key"};
  std::istringstream names(keys);
  for (std::string name; names >> name;) command.push_back(name);
  const auto result = run_child(command);
  ASSERT_EQ(result.exit_status, 0) << result.err;
}

}  // namespace testing_support
