# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, for
# std::thread), and running what was built under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The libraries that build-deps made (KIEMURA_WINDOWS_DEPS) are found beside mingw-w64's own.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KIEMURA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs built here run under Wine (packaging/windows/wine-run) with a prefix in
# KIEMURA_WINE_ROOT; they see the host's / as drive Z:.
if(KIEMURA_WINE_ROOT)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${KIEMURA_WINE_ROOT})
  set(KIEMURA_TEST_PATH_PREFIX Z:)
endif()
