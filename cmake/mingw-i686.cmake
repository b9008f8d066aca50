# The 32-bit Windows build with Debian's MinGW-w64 cross compiler; tests run under Wine.
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DORVANE_MINGW_PREFIX i686-w64-mingw32)

# The posix thread model is the one whose libstdc++ has std::mutex; its winpthread goes in
# statically like libgcc and libstdc++, so the DLL and the programs need no MinGW DLL.
find_program(CMAKE_C_COMPILER NAMES ${DORVANE_MINGW_PREFIX}-gcc-posix ${DORVANE_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${DORVANE_MINGW_PREFIX}-g++-posix ${DORVANE_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${DORVANE_MINGW_PREFIX}-windres REQUIRED)
find_program(DORVANE_OBJDUMP NAMES ${DORVANE_MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${DORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(DORVANE_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${DORVANE_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${DORVANE_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${DORVANE_STATIC_RUNTIME}")

# ctest and test discovery start the Windows programs through Wine, quiet and without a
# display (console programs need none). WINEPREFIX comes from the caller's environment.
find_program(DORVANE_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR env -u DISPLAY WINEDEBUG=-all ${DORVANE_WINE})
