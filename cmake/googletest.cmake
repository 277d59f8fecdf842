# GoogleTest is built from Debian's sources with the project's own compiler
# and flags, so that 32-bit and cross builds get a matching library.
set(KVO_GOOGLETEST_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${KVO_GOOGLETEST_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${KVO_GOOGLETEST_DIR}: run scripts/setup.sh (package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${KVO_GOOGLETEST_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
include(GoogleTest)
if(MINGW)
    # The win32-threads runtime has no std::mutex; this customisation header
    # gives GoogleTest what it would build from one.
    target_include_directories(gtest BEFORE PUBLIC "${CMAKE_SOURCE_DIR}/tests/windows/gtest_custom")
endif()
