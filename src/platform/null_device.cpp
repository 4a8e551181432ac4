// The null device of a POSIX system: /dev/null.
#include "platform/null_device.hpp"

#include <fcntl.h>

namespace platform {

int open_null_device() { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }

}  // namespace platform
