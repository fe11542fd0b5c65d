# Toolchain: 32-bit Windows (the editor's own platform), run under wine32.
set(MOD_SIOM_MINGW_TRIPLE i686-w64-mingw32)
set(MOD_SIOM_MINGW_PROCESSOR x86)
set(MOD_SIOM_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
