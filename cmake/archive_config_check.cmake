# Read by CPack before it installs anything into a release archive.
#
# Each SourceMod line has an archive of its own, made from the configuration
# named after it (CPackConfig-sourcemod-<line>.cmake); the build's plain
# CPackConfig.cmake, which they share, names none, and would pack one
# line's library over the other's.
if(NOT CPACK_KVO_LINE)
    string(REPLACE ";" "\n  cpack --config " configs "${CPACK_KVO_CONFIGS}")
    message(FATAL_ERROR "each SourceMod line has a release archive of its own, made by its own "
        "configuration:\n  cpack --config ${configs}\nor scripts/release.sh, which makes them all")
endif()
# The x86-64 build the archive takes files from must be there and built.
if(CPACK_KVO_X64_BUILD_DIR AND NOT EXISTS "${CPACK_KVO_X64_BUILD_DIR}/cmake_install.cmake")
    message(FATAL_ERROR "the release archive holds the x86-64 library and tools as well, and "
        "${CPACK_KVO_X64_BUILD_DIR} has no build: run scripts/release.sh, which builds both "
        "presets, or configure and build the 64-bit preset of this platform first")
endif()
