# Windows, cross-built with mingw-w64 (win32 threads: no winpthread DLL),
# for the processor that KVO_MINGW_TRIPLE names; included by the toolchain
# file of each processor. Tests run under KVO_WINE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KVO_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KVO_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${KVO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# No mingw runtime DLL (libgcc_s, libstdc++, libwinpthread) may be needed at
# run time, neither by the deliverable nor by the programs that test it. No
# link time in the PE header (0), so that one commit links the same bytes
# on any day.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR ${KVO_WINE})
# Test programs are listed when ctest runs, under the caller's WINEPREFIX,
# rather than at build time, so that a build needs no wine prefix.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
