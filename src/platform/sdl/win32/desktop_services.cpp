// What SDL's video is pointed at before it starts, on Windows: nothing. There is no session bus
// to keep libdbus from starting, and no libX11 whose compose table wants a cache.
#include "platform/sdl/desktop_services.hpp"

namespace platform::sdl {

void prepare_desktop_services() {}

}  // namespace platform::sdl
