// The BIOS type-ahead buffer as a ring of 15 pairs.
#include "platform/type_ahead.hpp"

namespace platform {

bool TypeAhead::push(KeyPair pair) {
  std::lock_guard guard(lock_);
  if (count_ == kCapacity) return false;
  // The free slot lies `count_` places past the oldest pair, wrapping at the end: with `first_` 13
  // and `count_` 4 the new pair goes to slot 17 % 15 = 2.
  pairs_[(first_ + count_) % kCapacity] = pair;
  ++count_;
  return true;
}

std::optional<KeyPair> TypeAhead::pop() {
  std::lock_guard guard(lock_);
  if (count_ == 0) return std::nullopt;
  const KeyPair pair = pairs_[first_];
  first_ = (first_ + 1) % kCapacity;
  --count_;
  return pair;
}

// Only the indexes are reset; the old pairs stay in the array, unreachable until overwritten.
void TypeAhead::clear() {
  std::lock_guard guard(lock_);
  first_ = 0;
  count_ = 0;
}

std::size_t TypeAhead::size() const {
  std::lock_guard guard(lock_);
  return count_;
}

}  // namespace platform
