# The win32 preset's toolchain: Debian's mingw-w64 cross compiler for 32-bit Windows
# (i686, posix threads), its own headers and libraries only, programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
