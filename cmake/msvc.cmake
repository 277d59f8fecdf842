# Windows under Microsoft's C++ ABI, as SourceMod's own Windows server is
# built, without any Microsoft tool or library: clang-14 compiles for
# KVO_MSVC_TRIPLE (i686- or x86_64-pc-windows-msvc) and lld-link-14 links
# against mingw's import libraries of kernel32.dll and msvcrt.dll for the
# same processor (KVO_MSVC_MINGW: package g++-mingw-w64-i686 or -x86-64).
# Included by the toolchain file of each processor.
# There is no MSVC runtime or header, so what is built here is freestanding
# C++ with an entry point of its own: only exthost (KVO_HOST_ONLY).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${KVO_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KVO_MSVC_TRIPLE})
find_program(KVO_LLD_LINK NAMES lld-link-14 lld-link PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar PATHS /usr/lib/llvm-14/bin REQUIRED)
set(CMAKE_LINKER ${KVO_LLD_LINK})

# No program can link before its entry point and libraries are given, so
# the compiler checks build a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Freestanding (the flags reach the link lines too, where they do nothing):
# clang's own headers give stddef.h, stdarg.h and stdint.h;
# no exceptions, type information or guarded statics, whose support lives
# in the MSVC runtime.
set(KVO_MSVC_FLAGS "-Wno-unused-command-line-argument -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti -fno-stack-protector -fno-threadsafe-statics")
set(CMAKE_C_FLAGS_INIT "${KVO_MSVC_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KVO_MSVC_FLAGS}")
# CMake links through the compiler driver, which runs lld-link with
# -fuse-ld=lld-link (the lld-link-14 of clang-14's own installation) and
# adds /subsystem:console. No default library, and the image starting at
# HostStart. The symbol table stays in the image instead of a PDB and its
# debug directory, so that the release's objcopy can take it out into the
# debug archive as it does for every other program. No link time in the PE
# header (0), as the mingw builds.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Xlinker /nodefaultlib -Xlinker /entry:HostStart -Xlinker /debug:symtab -Xlinker /timestamp:0")
if(KVO_MSVC_TRIPLE MATCHES "^i686")
    # No SafeSEH table, which needs every object to declare its handlers (an
    # x86-only table: x64 unwinds through tables of its own).
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Xlinker /safeseh:no")
endif()

# The system's libraries, in place of the Windows SDK's list: mingw's import
# libraries of kernel32.dll and msvcrt.dll serve lld-link as well as its own
# linker.
foreach(library kernel32 msvcrt)
    set(KVO_MSVC_IMPORT_LIBRARY /usr/${KVO_MSVC_MINGW}/lib/lib${library}.a)
    if(NOT EXISTS ${KVO_MSVC_IMPORT_LIBRARY})
        message(FATAL_ERROR "${KVO_MSVC_IMPORT_LIBRARY} is missing: run scripts/setup.sh, which installs "
                            "mingw-w64's compiler for ${KVO_MSVC_MINGW}")
    endif()
    list(APPEND KVO_MSVC_IMPORT_LIBRARIES ${KVO_MSVC_IMPORT_LIBRARY})
endforeach()
list(JOIN KVO_MSVC_IMPORT_LIBRARIES " " KVO_MSVC_IMPORT_LIBRARIES)
set(CMAKE_C_STANDARD_LIBRARIES "${KVO_MSVC_IMPORT_LIBRARIES}" CACHE STRING "Libraries linked into every program")
set(CMAKE_CXX_STANDARD_LIBRARIES "${KVO_MSVC_IMPORT_LIBRARIES}" CACHE STRING "Libraries linked into every program")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
