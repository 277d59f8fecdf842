# Read by CPack before it installs anything into the release archive: the
# x86-64 build it takes files from must be there and built.
if(CPACK_KVO_X64_BUILD_DIR AND NOT EXISTS "${CPACK_KVO_X64_BUILD_DIR}/cmake_install.cmake")
    message(FATAL_ERROR "the release archive holds the x86-64 library and tools as well, and "
        "${CPACK_KVO_X64_BUILD_DIR} has no build: run scripts/release.sh, which builds both "
        "presets, or configure and build the 64-bit preset of this platform first")
endif()
