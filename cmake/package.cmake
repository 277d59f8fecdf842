# The install in SourceMod's own layout and the release archive built from
# it. Components: "extension" is everything under addons/, the part that
# goes into a game server's directory; "tools" is bin/, which stays outside
# it (a game directory has its own bin/); "docs" is the README and licence
# at the top. Programs and the library are installed stripped, their debug
# information kept in build/<preset>/release-debug and packed by CPack into
# an archive of its own beside the release.

# Without a prefix, an install lands in the build tree rather than in
# /usr/local, where a SourceMod layout means nothing.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "${CMAKE_BINARY_DIR}/install" CACHE PATH "Install prefix" FORCE)
endif()

# An install or an archive takes what the preset's build made, without
# building first: the tests and their discovery are no part of it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KVO_SM_DIR addons/sourcemod)
include(${PROJECT_SOURCE_DIR}/cmake/release_files.cmake)
set(KVO_RELEASE_DEBUG_DIR ${CMAKE_BINARY_DIR}/release-debug)
set(KVO_RELEASE_TEXT_DIR ${CMAKE_BINARY_DIR}/release-text)

# Every install starts from an empty debug folder, so that the debug archive
# holds this build's files alone.
install(CODE "file(REMOVE_RECURSE \"${KVO_RELEASE_DEBUG_DIR}\")")

function(kvo_install_binary target destination component)
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${destination} COMPONENT ${component})
    install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/release_files.cmake\")
kvo_release_binary(\"${CMAKE_OBJCOPY}\" \"$<TARGET_FILE:${target}>\" \"${KVO_RELEASE_DEBUG_DIR}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")"
        COMPONENT ${component})
endfunction()

# Text files as the platform's editors expect them (made at configure time).
function(kvo_install_text source destination name component)
    set(out ${KVO_RELEASE_TEXT_DIR}/${destination}/${name})
    kvo_release_text(${source} ${out} "${WIN32}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    install(FILES ${out} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# A 64-bit SourceMod loads its extensions from extensions/x64/; the 64-bit
# tools go beside the 32-bit ones in bin/x64/, so that one archive serves
# both kinds of server and every host that can run either.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KVO_ARCH_DIR /x64)
else()
    set(KVO_ARCH_DIR "")
endif()

# The library as built, under the exact name the host looks for.
kvo_install_binary(dozorir_kvo ${KVO_SM_DIR}/extensions${KVO_ARCH_DIR} extension)
kvo_install_text(scripting/include/dozorir_kvo.inc ${KVO_SM_DIR}/scripting/include dozorir_kvo.inc extension)
kvo_install_text(scripting/connect_location.sp ${KVO_SM_DIR}/scripting connect_location.sp extension)
# A note where the database goes; a database itself is never installed.
kvo_install_text(package/kvo_ipdata_README.txt ${KVO_SM_DIR}/configs/kvo_ipdata README.txt extension)
kvo_install_text(package/README.txt . README.txt docs)
kvo_install_text(LICENSE . LICENSE.txt docs)
# On Windows, exthost is the program of the Microsoft-ABI sub-build
# (tools/exthost/msvc_build.cmake), as a server built with Microsoft's
# compiler calls the extension.
foreach(tool ipdb exthost)
    if(TARGET ${tool})
        kvo_install_binary(${tool} bin${KVO_ARCH_DIR} tools)
    endif()
endforeach()

# What this build ships, as one target to build (scripts/release.sh), and
# for the archive's check (tests/release), which may run in the other build
# of the pair.
add_custom_target(release_binaries)
add_dependencies(release_binaries dozorir_kvo)
set(kvo_release_tools "")
foreach(tool ipdb exthost)
    if(TARGET ${tool})
        list(APPEND kvo_release_tools "$<TARGET_FILE:${tool}>")
        add_dependencies(release_binaries ${tool})
    endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/release_binaries.cmake CONTENT
"set(KVO_RELEASE_LIBRARY \"$<TARGET_FILE:dozorir_kvo>\")
set(KVO_RELEASE_TOOLS \"${kvo_release_tools}\")
set(KVO_RELEASE_ARCH_DIR \"${KVO_ARCH_DIR}\")
set(KVO_RELEASE_OBJCOPY \"${CMAKE_OBJCOPY}\")
")

# A release archive is made by the 32-bit build of its platform, and takes
# the x86-64 build's library and tools from that build's tree
# (KVO_X64_BUILD_DIR, set by the linux32 and windows32 presets): its
# "extension" and "tools" components, whose texts are the same bytes as the
# 32-bit build's own. scripts/release.sh builds both first.
set(KVO_X64_BUILD_DIR "" CACHE PATH "The x86-64 build whose library and tools the release archive takes")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    if(WIN32)
        set(KVO_PACKAGE_PLATFORM windows)
        set(CPACK_GENERATOR ZIP)
    else()
        set(KVO_PACKAGE_PLATFORM linux)
        set(CPACK_GENERATOR TGZ)
    endif()
    set(CPACK_PACKAGE_NAME dozorir_kvo)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME "dozorir_kvo-${PROJECT_VERSION}-${KVO_PACKAGE_PLATFORM}")
    # One folder of that name at the top, so that unpacking in a game
    # directory spreads nothing over it.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
    if(KVO_X64_BUILD_DIR)
        list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
            "${KVO_X64_BUILD_DIR}" ${PROJECT_NAME} extension /
            "${KVO_X64_BUILD_DIR}" ${PROJECT_NAME} tools /)
        set(CPACK_KVO_X64_BUILD_DIR "${KVO_X64_BUILD_DIR}")
        # Run before CPack installs anything: a missing 64-bit build fails
        # the archive instead of leaving its files out.
        set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/x64_build_check.cmake)
    endif()
    set(CPACK_SOURCE_GENERATOR "")
    # The release archive written anew, the same files always the same
    # bytes, and the debug information packed beside it as
    # <release>-debug.tar.gz or .zip.
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debug_archive.cmake)
    set(CPACK_KVO_DEBUG_DIR ${KVO_RELEASE_DEBUG_DIR})
    if(KVO_X64_BUILD_DIR)
        set(CPACK_KVO_X64_DEBUG_DIR ${KVO_X64_BUILD_DIR}/release-debug)
    endif()
    set(CPACK_KVO_DEBUG_FORMAT ${CPACK_GENERATOR})
    # Found here but needed only when an archive is made: the demo, which
    # never makes one, needs no python3.
    find_program(KVO_PYTHON3 python3)
    set(CPACK_KVO_PYTHON3 "${KVO_PYTHON3}")
    set(CPACK_KVO_ARCHIVE_WRITER ${PROJECT_SOURCE_DIR}/cmake/write_archive.py)
    include(CPack)
endif()
