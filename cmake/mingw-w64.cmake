# Cross-compiling for Windows with MinGW-w64; included by the two toolchain
# files, which set MOD_SIOM_MINGW_TRIPLE and MOD_SIOM_WINE_ARCH first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MOD_SIOM_MINGW_PROCESSOR})

# The posix thread model: GoogleTest needs std::mutex, which the win32 model
# of GCC 12 lacks. winpthread is linked in statically with the runtime.
set(CMAKE_C_COMPILER ${MOD_SIOM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOD_SIOM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MOD_SIOM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MOD_SIOM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs built here run under wine, in a prefix of their own that the
# wrapper makes on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${MOD_SIOM_WINE_ARCH}")
