# The install in SourceMod's own layout and the release archives built from
# it, one per SourceMod line (cmake/sourcemod_lines.cmake). Components:
# "extension" is a line's part under addons/, the part that goes into a game
# server's directory, and "docs" its README and the licence at the top; each
# line has both, named with its suffix ("extension" and "docs" for
# 1.10-1.12, "extension_sm113" and "docs_sm113" for 1.13). "tools" is bin/,
# the same programs for every line, which stays outside the server (a game
# directory has its own bin/). Programs and libraries are installed
# stripped, their debug information kept in
# build/<preset>/release-debug/<component> and packed by CPack into an
# archive of its own beside each release archive.

# Without a prefix, an install lands in the build tree rather than in
# /usr/local, where a SourceMod layout means nothing.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "${CMAKE_BINARY_DIR}/install" CACHE PATH "Install prefix" FORCE)
endif()

# An install or an archive takes what the preset's build made, without
# building first: the tests and their discovery are no part of it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(${PROJECT_SOURCE_DIR}/cmake/sourcemod_lines.cmake)
set(KVO_SM_DIR addons/sourcemod)
include(${PROJECT_SOURCE_DIR}/cmake/release_files.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/source_commit.cmake)
set(KVO_RELEASE_DEBUG_DIR ${CMAKE_BINARY_DIR}/release-debug)
set(KVO_RELEASE_TEXT_DIR ${CMAKE_BINARY_DIR}/release-text)

# Both lines' libraries have one file name in one folder: an install of
# every component would leave whichever line came last, unsaid. Each install
# names its part. (This rule is the one that runs without a component.)
set(kvo_extension_parts "")
foreach(line IN LISTS KVO_SOURCEMOD_LINES)
    kvo_line_suffix(suffix ${line})
    kvo_line_text(text ${line})
    list(APPEND kvo_extension_parts "--component extension${suffix} (SourceMod ${text})")
endforeach()
list(JOIN kvo_extension_parts " or " kvo_extension_parts)
install(CODE "if(NOT CMAKE_INSTALL_COMPONENT)
    message(FATAL_ERROR \"each SourceMod line's library has the same file name: install one line, with ${kvo_extension_parts}\")
endif()")

# Each component's debug information goes to a folder of its own, emptied
# as the component's install begins: a debug archive then holds this
# build's files of its own line alone, though both lines' libraries give
# their debug files one name.
function(kvo_install_binary target destination component)
    set(debug_dir ${KVO_RELEASE_DEBUG_DIR}/${component})
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${destination} COMPONENT ${component})
    install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/release_files.cmake\")
kvo_release_binary(\"${CMAKE_OBJCOPY}\" \"$<TARGET_FILE:${target}>\" \"${debug_dir}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")"
        COMPONENT ${component})
endfunction()
function(kvo_clear_debug component)
    install(CODE "file(REMOVE_RECURSE \"${KVO_RELEASE_DEBUG_DIR}/${component}\")" COMPONENT ${component})
endfunction()

# Text files as the platform's editors expect them (made at configure time).
function(kvo_install_text source destination name component)
    set(out ${KVO_RELEASE_TEXT_DIR}/${component}/${destination}/${name})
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

foreach(line IN LISTS KVO_SOURCEMOD_LINES)
    kvo_line_suffix(suffix ${line})
    kvo_line_text(KVO_ARCHIVE_LINE ${line})
    set(extension extension${suffix})
    # The library as built, under the exact name the host looks for.
    kvo_clear_debug(${extension})
    kvo_install_binary(dozorir_kvo${suffix} ${KVO_SM_DIR}/extensions${KVO_ARCH_DIR} ${extension})
    kvo_install_text(scripting/include/dozorir_kvo.inc ${KVO_SM_DIR}/scripting/include dozorir_kvo.inc ${extension})
    kvo_install_text(scripting/connect_location.sp ${KVO_SM_DIR}/scripting connect_location.sp ${extension})
    # The example's phrases, where SourceMod's LoadTranslations looks.
    kvo_install_text(scripting/translations/connect_location.phrases.txt ${KVO_SM_DIR}/translations
        connect_location.phrases.txt ${extension})
    # A note where the database goes; a database itself is never installed.
    kvo_install_text(package/kvo_ipdata_README.txt ${KVO_SM_DIR}/configs/kvo_ipdata README.txt ${extension})
    # One README for every line, told at configure which line its archive
    # is for (@KVO_ARCHIVE_LINE@), so that an admin with the archive in hand
    # and `sm version` on the server can tell whether they match, and which
    # commit it is made from (@KVO_SOURCE_COMMIT@).
    set(readme ${KVO_RELEASE_TEXT_DIR}/README-sourcemod-${KVO_ARCHIVE_LINE}.txt)
    configure_file(package/README.txt ${readme} @ONLY)
    kvo_install_text(${readme} . README.txt docs${suffix})
    kvo_install_text(LICENSE . LICENSE.txt docs${suffix})
endforeach()
# On Windows, exthost is the program of the Microsoft-ABI sub-build
# (tools/exthost/msvc_build.cmake), as a server built with Microsoft's
# compiler calls the extension.
kvo_clear_debug(tools)
foreach(tool ipdb exthost)
    if(TARGET ${tool})
        kvo_install_binary(${tool} bin${KVO_ARCH_DIR} tools)
    endif()
endforeach()

# What this build ships, as one target to build (scripts/release.sh), and
# for the archives' checks (tests/release), which may run in the other build
# of the pair: each line's library as KVO_RELEASE_LIBRARY_<line>, and the
# 1.10-1.12 line's as KVO_RELEASE_LIBRARY too, for the scripts that test one
# library (memcheck, the Windows check).
add_custom_target(release_binaries)
set(kvo_release_libraries "set(KVO_RELEASE_LIBRARY \"$<TARGET_FILE:dozorir_kvo>\")\n")
foreach(line IN LISTS KVO_SOURCEMOD_LINES)
    kvo_line_suffix(suffix ${line})
    add_dependencies(release_binaries dozorir_kvo${suffix})
    string(APPEND kvo_release_libraries "set(KVO_RELEASE_LIBRARY_${line} \"$<TARGET_FILE:dozorir_kvo${suffix}>\")\n")
endforeach()
set(kvo_release_tools "")
foreach(tool ipdb exthost)
    if(TARGET ${tool})
        list(APPEND kvo_release_tools "$<TARGET_FILE:${tool}>")
        add_dependencies(release_binaries ${tool})
    endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/release_binaries.cmake CONTENT
"${kvo_release_libraries}set(KVO_RELEASE_TOOLS \"${kvo_release_tools}\")
set(KVO_RELEASE_ARCH_DIR \"${KVO_ARCH_DIR}\")
set(KVO_RELEASE_OBJCOPY \"${CMAKE_OBJCOPY}\")
")

# The release archives are made by the 32-bit build of their platform, one
# per SourceMod line, and take the x86-64 build's library and tools from
# that build's tree (KVO_X64_BUILD_DIR, set by the linux32 and windows32
# presets): its components of the line and its tools, whose texts are the
# same bytes as the 32-bit build's own. scripts/release.sh builds both first.
set(KVO_X64_BUILD_DIR "" CACHE PATH "The x86-64 build whose libraries and tools the release archives take")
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
    # One folder named as the archive at the top, so that unpacking in a
    # game directory spreads nothing over it.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    set(CPACK_SOURCE_GENERATOR "")
    # Run before CPack installs anything: a configuration that names no line,
    # or a missing 64-bit build, fails the archive instead of packing the
    # wrong files or leaving some out.
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/archive_config_check.cmake)
    set(CPACK_KVO_X64_BUILD_DIR "${KVO_X64_BUILD_DIR}")
    # The release archive written anew, the same files always the same
    # bytes, and the debug information packed beside it as
    # <release>-debug.tar.gz or .zip.
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debug_archive.cmake)
    set(CPACK_KVO_DEBUG_FORMAT ${CPACK_GENERATOR})
    # Found here but needed only when an archive is made: the demo, which
    # never makes one, needs no python3.
    find_program(KVO_PYTHON3 python3)
    set(CPACK_KVO_PYTHON3 "${KVO_PYTHON3}")
    set(CPACK_KVO_ARCHIVE_WRITER ${PROJECT_SOURCE_DIR}/cmake/write_archive.py)

    # Each line's archive from a CPack configuration of its own, the common
    # one (CPackConfig.cmake) with the line's name, components and debug
    # folders: its libraries alone, under a name and a top folder that tell
    # an admin the line at a glance. release_configs.txt lists them for
    # scripts/release.sh.
    set(base ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
    set(CPACK_KVO_CONFIGS "")
    foreach(line IN LISTS KVO_SOURCEMOD_LINES)
        kvo_line_suffix(suffix ${line})
        kvo_line_text(text ${line})
        set(name "dozorir_kvo-${PROJECT_VERSION}-sourcemod-${text}-${KVO_PACKAGE_PLATFORM}")
        set(projects
            "${CMAKE_BINARY_DIR}" ${PROJECT_NAME} extension${suffix} /
            "${CMAKE_BINARY_DIR}" ${PROJECT_NAME} tools /
            "${CMAKE_BINARY_DIR}" ${PROJECT_NAME} docs${suffix} /)
        set(debug_dirs ${KVO_RELEASE_DEBUG_DIR}/extension${suffix} ${KVO_RELEASE_DEBUG_DIR}/tools)
        set(x64_debug_dirs "")
        if(KVO_X64_BUILD_DIR)
            list(APPEND projects
                "${KVO_X64_BUILD_DIR}" ${PROJECT_NAME} extension${suffix} /
                "${KVO_X64_BUILD_DIR}" ${PROJECT_NAME} tools /)
            set(x64_debug_dirs ${KVO_X64_BUILD_DIR}/release-debug/extension${suffix}
                               ${KVO_X64_BUILD_DIR}/release-debug/tools)
        endif()
        set(config ${CMAKE_BINARY_DIR}/CPackConfig-sourcemod-${text}.cmake)
        file(CONFIGURE OUTPUT ${config} @ONLY CONTENT [=[
# The release archive for SourceMod @text@ and its -debug archive:
#   cpack --config @config@ -B OUTPUT_DIR
include("@base@")
set(CPACK_KVO_LINE "@line@")
set(CPACK_PACKAGE_FILE_NAME "@name@")
set(CPACK_INSTALL_CMAKE_PROJECTS "@projects@")
set(CPACK_KVO_DEBUG_DIRS "@debug_dirs@")
set(CPACK_KVO_X64_DEBUG_DIRS "@x64_debug_dirs@")
]=])
        list(APPEND CPACK_KVO_CONFIGS ${config})
    endforeach()
    list(JOIN CPACK_KVO_CONFIGS "\n" configs)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release_configs.txt CONTENT "${configs}\n")
    include(CPack)
endif()
