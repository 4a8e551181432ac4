// The null device of Windows: NUL.
#include <fcntl.h>
#include <io.h>

#include "platform/null_device.hpp"

namespace platform {

int open_null_device() { return _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

}  // namespace platform
