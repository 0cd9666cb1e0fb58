# SPDX-License-Identifier: MIT
# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads),
# the test programs run under wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KONTO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KONTO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KONTO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KONTO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KONTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start the Windows programs through wine,
# in a wine prefix of the build tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${CMAKE_CURRENT_LIST_DIR}/wine-run)
