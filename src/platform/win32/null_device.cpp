// The null device of Windows: NUL.
#include "platform/null_device.hpp"

#include <fcntl.h>
#include <io.h>

namespace platform {

int open_null_device() { return _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

}  // namespace platform
