# Toolchain: 64-bit Windows, run under wine64.
set(MOD_SIOM_MINGW_TRIPLE x86_64-w64-mingw32)
set(MOD_SIOM_MINGW_PROCESSOR AMD64)
set(MOD_SIOM_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
