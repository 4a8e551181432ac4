// Where the window and its picture go: the picture's fit in the output, the window's size and
// place on the desktop, and fullscreen with or without a window manager.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <string>

#include "platform/sdl/window.hpp"

namespace platform::sdl {

Placement place_picture(int width, int height, Scaling scaling) {
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  Placement place;
  if (scaling == Scaling::integer && scale >= 1) {
    place.width = kScreenWidth * scale;
    place.height = kScreenHeight * scale;
  } else if (width * 3 <= height * 4) {
    place.width = width;
    place.height = width * 3 / 4;
  } else {
    place.height = height;
    place.width = height * 4 / 3;
  }
  place.x = (width - place.width) / 2;
  place.y = (height - place.height) / 2;
  return place;
}

int prescale_for(const Placement& place) {
  if (place.width % kScreenWidth == 0 &&
      place.width / kScreenWidth * kScreenHeight == place.height) {
    return 0;
  }
  return std::max(1, std::max((place.width + kScreenWidth - 1) / kScreenWidth,
                              (place.height + kScreenHeight - 1) / kScreenHeight));
}

int fitting_scale(int usable_width, int usable_height) {
  return std::max(1, std::min(usable_width / kScreenWidth, usable_height / kScreenHeight));
}

int opening_scale(int asked, int usable_width, int usable_height) {
  const int fits = fitting_scale(usable_width, usable_height);
  return asked <= 0 ? fits : std::min(asked, fits);
}

Window::OpeningSize Window::choose_opening_size(const WindowOptions& options, bool real_desktop) {
  OpeningSize size;
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  size.usable_known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && real_desktop;
  size.usable = Placement{usable.x, usable.y, usable.w, usable.h};
  size.scale = options.scale;
  if (size.usable_known) {
    size.scale = opening_scale(options.scale, usable.w, usable.h);
    size.scale_fell_back = options.scale > 0 && size.scale != options.scale;
  }
  if (size.scale <= 0) size.scale = 1;
  size.width = kScreenWidth * size.scale;
  size.height = kScreenHeight * size.scale;
  if (options.scale <= 0 && options.width > 0 && options.height > 0) {
    // A remembered size, made to fit a desktop that may have shrunk since.
    size.width = std::max(kScreenWidth,
                          size.usable_known ? std::min(options.width, usable.w) : options.width);
    size.height = std::max(kScreenHeight,
                           size.usable_known ? std::min(options.height, usable.h) : options.height);
  }
  if (size.scale_fell_back) {
    note("kiemura: --scale " + std::to_string(options.scale) + " needs " +
         std::to_string(kScreenWidth * options.scale) + "x" +
         std::to_string(kScreenHeight * options.scale) + ", more than the desktop's " +
         std::to_string(usable.w) + "x" + std::to_string(usable.h) + "; opening at --scale " +
         std::to_string(size.scale));
  }
  return size;
}

void Window::set_minimum_size(int width) {
  // At least 640x480 real pixels, also where a window coordinate is several pixels (HiDPI).
  int pixels_wide = 0, pixels_high = 0;
  SDL_GetRendererOutputSize(renderer_, &pixels_wide, &pixels_high);
  const int ratio = std::max(1, pixels_wide / std::max(1, width));
  SDL_SetWindowMinimumSize(window_, (kScreenWidth + ratio - 1) / ratio,
                           (kScreenHeight + ratio - 1) / ratio);
}

bool Window::fit_framed_window(int asked_scale, OpeningSize& size, int display) {
  // Once the window manager has framed the window: a scale that fitted the usable area can
  // still be too tall with the title bar added, and the frame, not the picture, is centred.
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_Rect usable{};
  if (!size.usable_known || SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) != 0) {
    return true;
  }
  // A window manager tells the frame's size some time after the window is shown.
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0 ||
      (window_manager_ && top == 0 && left == 0 && bottom == 0 && right == 0)) {
    return !window_manager_;
  }
  if (maximised() || fullscreen()) {
    // Only the size it goes back to is made to fit.
    keep_frame_on_usable_area(normal_width_, normal_height_, usable, top, left, bottom, right);
    windowed_width_ = normal_width_;
    windowed_height_ = normal_height_;
    return true;
  }
  // A scale chosen to fit is the largest whole number whose frame fits as well: the frame, not
  // the picture, must not make it a fraction.
  if ((asked_scale <= 0 || size.scale_fell_back) && size.width == kScreenWidth * size.scale &&
      size.height == kScreenHeight * size.scale) {
    const int scale = size.scale;
    while (size.scale > 1 && (kScreenWidth * size.scale + left + right > usable.w ||
                              kScreenHeight * size.scale + top + bottom > usable.h)) {
      --size.scale;
    }
    if (size.scale != scale) {
      size.width = kScreenWidth * size.scale;
      size.height = kScreenHeight * size.scale;
      SDL_SetWindowSize(window_, size.width, size.height);
    }
  }
  // Any other size (a remembered one) is made smaller until its frame fits too.
  int width = size.width, height = size.height;
  keep_frame_on_usable_area(width, height, usable, top, left, bottom, right);
  if (width != size.width || height != size.height) {
    size.width = width;
    size.height = height;
    SDL_SetWindowSize(window_, size.width, size.height);
  }
  const int frame_width = size.width + left + right;
  const int frame_height = size.height + top + bottom;
  SDL_SetWindowPosition(window_, usable.x + std::max(0, (usable.w - frame_width) / 2) + left,
                        usable.y + std::max(0, (usable.h - frame_height) / 2) + top);
  SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
  windowed_width_ = normal_width_ = previous_normal_width_ = size.width;
  windowed_height_ = normal_height_ = previous_normal_height_ = size.height;
  return true;
}

void Window::retry_frame_fit() {
  if (!frame_fit_) return;
  // A frame that is not told within the window's first events is not waited for any longer.
  if (++frame_fit_tries_ > kFrameFitTries ||
      fit_framed_window(frame_fit_asked_scale_, *frame_fit_, SDL_GetWindowDisplayIndex(window_))) {
    frame_fit_.reset();
  }
}

void Window::keep_frame_on_usable_area(int& width, int& height, const SDL_Rect& usable, int top,
                                       int left, int bottom, int right) {
  // Never below the screen's own size, which a desktop smaller than that cannot show whole.
  width = std::max(kScreenWidth, std::min(width, usable.w - left - right));
  height = std::max(kScreenHeight, std::min(height, usable.h - top - bottom));
}

// True unless the window is on an X display that no window manager serves, where asking for
// fullscreen changes nothing: a window manager announces itself on the root window.
bool Window::has_window_manager() const {
#if defined(SDL_VIDEO_DRIVER_X11) && KIEMURA_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type == XA_WINDOW && count == 1;
#else
  return true;
#endif
}

bool Window::fullscreen() const {
  return own_fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::toggle_fullscreen() { set_fullscreen(!fullscreen()); }

void Window::set_fullscreen(bool on) {
  if (on == fullscreen()) return;
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    if (window_manager_) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // Nobody acts on a fullscreen request: the window covers its display by itself.
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) {
        return;
      }
      own_fullscreen_ = true;
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      SDL_RaiseWindow(window_);
    }
  } else {
    if (own_fullscreen_) {
      own_fullscreen_ = false;
      SDL_SetWindowBordered(window_, SDL_TRUE);
    } else {
      SDL_SetWindowFullscreen(window_, 0);
    }
    // Not every window manager gives the window its place back.
    SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
  }
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
  whole_picture_ = true;
}

bool Window::maximised() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }

WindowState Window::state() const {
  if (end_state_) return *end_state_;
  WindowState now;
  now.fullscreen = fullscreen();
  now.maximised = !now.fullscreen && maximised();
  if (now.fullscreen) {
    now.width = windowed_width_;
    now.height = windowed_height_;
  } else if (now.maximised) {
    // The size it goes back to, not the size of the desktop.
    now.width = normal_width_;
    now.height = normal_height_;
  } else {
    SDL_GetWindowSize(window_, &now.width, &now.height);
  }
  return now;
}

}  // namespace platform::sdl
