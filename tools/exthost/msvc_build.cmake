# The mingw build's exthost: mingw lays out the host's interfaces as the
# Itanium ABI does, unlike the server it stands in for, so the program is
# built from this same source tree by a sub-build with the Microsoft-ABI
# toolchain of the same processor (the windows32-msvc or windows64-msvc
# preset's), and stands here as the target exthost: the host tests run it,
# and the Windows archive ships it.
include(ExternalProject)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(EXTHOST_MSVC_TOOLCHAIN msvc-x86_64.cmake)
else()
    set(EXTHOST_MSVC_TOOLCHAIN msvc-i686.cmake)
endif()
set(EXTHOST_MSVC_DIR ${CMAKE_BINARY_DIR}/exthost-msvc)
set(EXTHOST_MSVC_EXE ${EXTHOST_MSVC_DIR}/exthost.exe)
ExternalProject_Add(exthost_msvc_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${EXTHOST_MSVC_DIR}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${EXTHOST_MSVC_TOOLCHAIN}
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DKVO_HOST_ONLY=ON
    INSTALL_COMMAND ""
    # The sub-build (exthost and its library alone) decides itself what is
    # out of date.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${EXTHOST_MSVC_EXE})
add_executable(exthost IMPORTED GLOBAL)
set_target_properties(exthost PROPERTIES IMPORTED_LOCATION ${EXTHOST_MSVC_EXE})
add_dependencies(exthost exthost_msvc_build)
