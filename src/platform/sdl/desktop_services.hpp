// What SDL's video is pointed at on the desktop before it starts: the session bus it may talk
// to, and where libX11 keeps the keyboard's compose table between runs.
#pragma once

namespace platform::sdl {

// Sets, before SDL's video starts and only where the user has not set them:
// - DBUS_SESSION_BUS_ADDRESS to an address that reaches nothing when there is no session bus
//   (none named and none at $XDG_RUNTIME_DIR/bus). libdbus would otherwise run
//   `dbus-launch --autolaunch` (tried in every directory of PATH), and where dbus-x11 is
//   installed that starts a dbus-daemon which outlives the game. Without a session bus there is
//   nothing to ask over it (the screensaver that SDL keeps off listens on the user's bus);
//   with one, SDL uses it as before.
// - XCOMPOSECACHE to $XDG_CACHE_HOME/kiemura/compose (~/.cache/kiemura/compose), made if need
//   be: libX11 parses the locale's Compose file (half a megabyte) each time the keyboard's input
//   method opens, unless it finds the table compiled in a cache directory, which it writes
//   itself. The table is the same, so dead keys and compose sequences work as before; libX11
//   keeps no such cache for root.
void prepare_desktop_services();

}  // namespace platform::sdl
