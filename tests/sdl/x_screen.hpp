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
#include <string>
#include <vector>

#include "platform/palette.hpp"

namespace testing_support {

// The X display, watched for the program's window and the changes of its title.
class XScreen {
 public:
  XScreen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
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

  // Waits until a top-level window's title starts with `prefix`; its whole title, or empty
  // when `limit` passed first.
  std::string wait_for_title(const std::string& prefix,
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const Window window : top_level_windows()) {
        if (std::find(skipped_.begin(), skipped_.end(), window) != skipped_.end()) continue;
        const std::string title = title_of(window);
        if (title.rfind(prefix, 0) == 0) {
          window_ = window;
          return title;
        }
      }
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
      }
    }
  }

  // The window found last, as xdotool names it.
  std::string window_id() const { return std::to_string(window_); }
  Window found() const { return window_; }
  // Makes `window` the one the calls below act on.
  void select(Window window) { window_ = window; }
  // wait_for_title passes over the window found last from now on: another program's window
  // with the same title is found next.
  void skip_found() { skipped_.push_back(window_); }
  void skip_none() { skipped_.clear(); }

  // Waits until the window found last is no longer shown (hidden or gone); false when `limit`
  // passed first.
  bool wait_until_hidden(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // A window that is gone makes the request fail: that is an answer here, not an error.
    const auto previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    bool hidden = false;
    while (!hidden) {
      XWindowAttributes attributes{};
      hidden = XGetWindowAttributes(display_, window_, &attributes) == 0 ||
               attributes.map_state != IsViewable;
      if (hidden) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      // Until the next event: the window unmapped or destroyed.
      if (XPending(display_) == 0) {
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
      }
    }
    XSync(display_, False);
    XSetErrorHandler(previous);
    return hidden;
  }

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
  std::vector<Window> skipped_;
};

}  // namespace testing_support
