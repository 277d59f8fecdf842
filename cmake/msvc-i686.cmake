# 32-bit x86 Windows under Microsoft's C++ ABI (see cmake/msvc.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KVO_MSVC_TRIPLE i686-pc-windows-msvc)
set(KVO_MSVC_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/msvc.cmake)
