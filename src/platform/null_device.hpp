// The null device, for output that nobody is to see.
#pragma once

namespace platform {

// A new descriptor that writes to the null device (/dev/null, NUL), not inherited by programs
// started later; -1 when there is none.
int open_null_device();

}  // namespace platform
