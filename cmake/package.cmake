# The install in SourceMod's own layout and the release archive built from
# it. Two components: "extension" is everything under addons/, the part that
# goes into a game server's directory; "tools" is bin/, which stays outside
# it (a game directory has its own bin/).

# Without a prefix, an install lands in the build tree rather than in
# /usr/local, where a SourceMod layout means nothing.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "${CMAKE_BINARY_DIR}/install" CACHE PATH "Install prefix" FORCE)
endif()

# An install or an archive takes what the preset's build made, without
# building first: the tests and their discovery are no part of it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KVO_SM_DIR addons/sourcemod)

# The library as built, under the exact name the host looks for.
install(PROGRAMS $<TARGET_FILE:dozorir_kvo>
    DESTINATION ${KVO_SM_DIR}/extensions COMPONENT extension)
install(FILES scripting/include/dozorir_kvo.inc
    DESTINATION ${KVO_SM_DIR}/scripting/include COMPONENT extension)
install(FILES scripting/connect_location.sp
    DESTINATION ${KVO_SM_DIR}/scripting COMPONENT extension)
# A note where the database goes; a database itself is never installed.
install(FILES package/kvo_ipdata_README.txt
    DESTINATION ${KVO_SM_DIR}/configs/kvo_ipdata RENAME README.txt COMPONENT extension)
foreach(tool ipdb exthost)
    if(TARGET ${tool})
        install(TARGETS ${tool} RUNTIME DESTINATION bin COMPONENT tools)
    endif()
endforeach()

# Release archives are made of the 32-bit deliverables only: a 64-bit test
# build would be named like a release and load in no server.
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
    set(CPACK_SOURCE_GENERATOR "")
    include(CPack)
endif()
