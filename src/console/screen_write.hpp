// Brackets a change of the pixels for the platform; nested brackets count as one.
#pragma once

#include "console/console.hpp"
#include "console/idle.hpp"

namespace console {

class ScreenWrite {
 public:
  ScreenWrite() {
    if (depth_++ == 0) {
      end_run();
      machine().begin_screen_write();
    }
  }
  ~ScreenWrite() {
    if (--depth_ == 0) machine().end_screen_write();
  }
  ScreenWrite(const ScreenWrite&) = delete;
  ScreenWrite& operator=(const ScreenWrite&) = delete;

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace console
