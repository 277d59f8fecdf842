# x86-64 Windows under Microsoft's C++ ABI and its x64 calling convention
# (see cmake/msvc.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KVO_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(KVO_MSVC_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/msvc.cmake)
