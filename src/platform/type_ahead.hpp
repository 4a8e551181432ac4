// The BIOS type-ahead buffer: 15 key pairs, oldest first, safe to fill from another thread.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>

#include "platform/platform.hpp"

namespace platform {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// The browser build runs on one thread, and libc++'s std::mutex would bring std::system_error
// (its error texts and printf) into the page's program for failures that cannot happen there.
struct TypeAheadLock {
  void lock() {}
  void unlock() {}
};
#else
using TypeAheadLock = std::mutex;
#endif

class TypeAhead {
 public:
  static constexpr std::size_t kCapacity = 15;

  // Adds a pair; false (and nothing stored) when the buffer is full, as the BIOS refuses it.
  bool push(KeyPair pair);
  std::optional<KeyPair> pop();
  void clear();
  std::size_t size() const;

 private:
  mutable TypeAheadLock lock_;
  std::array<KeyPair, kCapacity> pairs_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace platform
