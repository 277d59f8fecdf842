# x86-64 Windows, cross-built with mingw-w64 (package g++-mingw-w64-x86-64).
# Its programs run under 64-bit wine, which Debian's wine64 package installs
# off the PATH; it needs no 32-bit code on the machine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(KVO_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
