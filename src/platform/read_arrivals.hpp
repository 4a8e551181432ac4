// The front end of a platform's idle: what arrived from the keyboard, counted, and the count as
// the last read saw it, so that an idle returns at once when something came after that read.
// The window and the page keep it alike; a platform fills it where keys arrive and reads it
// where the program reads and idles.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ReadArrivals {
 public:
  // A key-down or key pairs arrived. Any thread; a platform whose idle waits on another
  // thread's arrivals calls it under the lock that its wait holds, so that no wake-up is lost.
  void note() { count_.fetch_add(1); }
  // A read begins: noted before the read looks, so that whatever arrives from here on wakes
  // the idle that may follow. The reading thread only.
  void start_read() { at_read_ = count_.load(); }
  // Something arrived since the last read began. The reading thread only.
  bool since_read() const { return count_.load() != at_read_; }

 private:
  std::atomic<std::uint64_t> count_{0};
  std::uint64_t at_read_ = 0;  // the count when the last read began
};

}  // namespace platform
