// Test helper: asking an X window to close as a window manager does for its close button (the
// WM_DELETE_WINDOW message of ICCCM's WM_PROTOCOLS), which SDL and Wine both take.
#pragma once

#include <X11/Xlib.h>

namespace testing_support {

inline void ask_window_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

}  // namespace testing_support
