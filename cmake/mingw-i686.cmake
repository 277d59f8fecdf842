# 32-bit x86 Windows, cross-built with mingw-w64 (package g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KVO_MINGW_TRIPLE i686-w64-mingw32)
set(KVO_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
