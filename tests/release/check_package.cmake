# Builds one SourceMod line's release archive with CPack from a built tree
# (CONFIG, the line's CPack configuration) and checks it: named, and its one
# top folder too, after the version, the line (LINE_TEXT, as the library
# prints it) and the platform; exactly the files of the expected list under
# it (a missing or an extra file fails), the tools and the library
# executable, each program the build's own stripped (and smaller than
# built), the libraries those of the line LINE and no other, each text the
# source's own (the README with the line filled in; CRLF line ends in the
# Windows archive), and a debug archive beside it with each program's debug
# information. Then installs the line's extension component (COMPONENT)
# alone, as into a game server's directory, and checks that it holds
# exactly the addons/ part, and that an install of every component, which
# would put one line's library over the other's, is refused.
#
# The binaries come from each build the archive takes them from (BUILDS:
# this build and the x86-64 one), as each build lists them in its
# release_binaries.cmake.
#
# cmake -DCPACK=... -DCONFIG=... -DBINARY_DIR=... -DSOURCE_DIR=... -DVERSION=...
#       -DLINE=1.13 -DLINE_TEXT=1.13 -DSOURCE_COMMIT=... -DCOMPONENT=extension_sm113
#       -DPLATFORM=linux|windows -DEXPECTED=list.txt -DBUILDS=dir;dir
#       -DWORK=... -P check_package.cmake
cmake_policy(VERSION 3.25)
foreach(var CPACK CONFIG BINARY_DIR SOURCE_DIR VERSION LINE LINE_TEXT SOURCE_COMMIT COMPONENT PLATFORM EXPECTED BUILDS WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_package: -D${var}=... is required")
    endif()
endforeach()

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

# Files under dir, relative to it, sorted.
function(list_files out dir)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
    list(SORT files)
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

# Fails with TEXT unless files A and B hold the same bytes.
function(expect_same a b text)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("${text}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(compare_lists what expected actual)
    set(missing ${expected})
    set(extra ${actual})
    if(actual)
        list(REMOVE_ITEM missing ${actual})
    endif()
    if(expected)
        list(REMOVE_ITEM extra ${expected})
    endif()
    foreach(f IN LISTS missing)
        fail("${what}: missing ${f}")
    endforeach()
    foreach(f IN LISTS extra)
        fail("${what}: unexpected ${f}")
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

include("${SOURCE_DIR}/cmake/release_files.cmake")
file(STRINGS "${EXPECTED}" expected)
list(SORT expected)
set(top "dozorir_kvo-${VERSION}-sourcemod-${LINE_TEXT}-${PLATFORM}")
if(PLATFORM STREQUAL "windows")
    set(archive_name "${top}.zip")
    set(debug_name "${top}-debug.zip")
    set(crlf ON)
else()
    set(archive_name "${top}.tar.gz")
    set(debug_name "${top}-debug.tar.gz")
    set(crlf OFF)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/out")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${WORK}/out"
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_package: cpack failed (${rc}):\n${log}")
endif()
file(GLOB made LIST_DIRECTORIES false RELATIVE "${WORK}/out" "${WORK}/out/*")
set(wanted "${archive_name}" "${debug_name}")
list(SORT wanted)
if(NOT made STREQUAL wanted)
    message(FATAL_ERROR "check_package: cpack made '${made}', expected '${wanted}':\n${log}")
endif()
set(archive "${WORK}/out/${archive_name}")

# The file list.
file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${WORK}/unpacked")
file(GLOB roots LIST_DIRECTORIES true RELATIVE "${WORK}/unpacked" "${WORK}/unpacked/*")
if(NOT roots STREQUAL top)
    fail("the archive's top level holds '${roots}', expected the folder ${top} alone")
endif()
list_files(files "${WORK}/unpacked/${top}")
compare_lists("${archive_name}" "${expected}" "${files}")

# Modes as stored in the archive: the tools must run as unpacked.
if(PLATFORM STREQUAL "linux")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tvf "${archive}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_package: cannot list ${archive}:\n${listing}")
    endif()
    string(REPLACE "\n" ";" listing "${listing}")
    foreach(f IN LISTS expected)
        if(f MATCHES "^bin/")
            set(mode "")
            foreach(line IN LISTS listing)
                if(line MATCHES "^([-a-z]+) .* ${top}/${f}$")
                    set(mode "${CMAKE_MATCH_1}")
                endif()
            endforeach()
            if(NOT mode MATCHES "^-rwx")
                fail("${f} is stored with mode '${mode}', not executable")
            endif()
        endif()
    endforeach()
endif()

# Contents: the texts of the source tree, as the platform's editors expect
# them (the README told its archive's line), and the built programs and the
# line's libraries, stripped.
set(KVO_ARCHIVE_LINE "${LINE_TEXT}")
set(KVO_SOURCE_COMMIT "${SOURCE_COMMIT}")
configure_file("${SOURCE_DIR}/package/README.txt" "${WORK}/README-of-the-line.txt" @ONLY)
set(texts
    "addons/sourcemod/scripting/include/dozorir_kvo.inc=${SOURCE_DIR}/scripting/include/dozorir_kvo.inc"
    "addons/sourcemod/scripting/connect_location.sp=${SOURCE_DIR}/scripting/connect_location.sp"
    "addons/sourcemod/translations/connect_location.phrases.txt=${SOURCE_DIR}/scripting/translations/connect_location.phrases.txt"
    "addons/sourcemod/configs/kvo_ipdata/README.txt=${SOURCE_DIR}/package/kvo_ipdata_README.txt"
    "README.txt=${WORK}/README-of-the-line.txt"
    "LICENSE.txt=${SOURCE_DIR}/LICENSE")
set(binaries "")
foreach(build IN LISTS BUILDS)
    if(NOT EXISTS "${build}/release_binaries.cmake")
        message(FATAL_ERROR "check_package: ${build} has no build; build its preset first (scripts/release.sh builds both)")
    endif()
    include("${build}/release_binaries.cmake")
    set(library "${KVO_RELEASE_LIBRARY_${LINE}}")
    if(NOT library)
        message(FATAL_ERROR "check_package: ${build}/release_binaries.cmake names no library for SourceMod line ${LINE}")
    endif()
    get_filename_component(library_name "${library}" NAME)
    list(APPEND binaries "addons/sourcemod/extensions${KVO_RELEASE_ARCH_DIR}/${library_name}=${library}")
    set("objcopy_of_${library}" "${KVO_RELEASE_OBJCOPY}")
    foreach(tool IN LISTS KVO_RELEASE_TOOLS)
        get_filename_component(tool_name "${tool}" NAME)
        list(APPEND binaries "bin${KVO_RELEASE_ARCH_DIR}/${tool_name}=${tool}")
        set("objcopy_of_${tool}" "${KVO_RELEASE_OBJCOPY}")
    endforeach()
endforeach()
set(debug_expected "")
foreach(pair IN LISTS texts binaries)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${pair}")
    set(entry "${CMAKE_MATCH_1}")
    set(origin "${CMAKE_MATCH_2}")
    set(shipped "${WORK}/unpacked/${top}/${entry}")
    set(expected_file "${WORK}/expected/${entry}")
    if(pair IN_LIST texts)
        kvo_release_text("${origin}" "${expected_file}" ${crlf})
    else()
        # The debug information of the x86-64 build goes into x64/, as its
        # programs do into bin/x64/.
        string(REGEX MATCH "^bin/x64/|/x64/" in_x64 "${entry}")
        if(in_x64)
            set(debug_sub x64/)
        else()
            set(debug_sub "")
        endif()
        kvo_release_binary("${objcopy_of_${origin}}" "${origin}" "${WORK}/expected-debug/${debug_sub}" "${expected_file}")
        get_filename_component(name "${origin}" NAME)
        list(APPEND debug_expected "${debug_sub}${name}.debug")
        file(SIZE "${origin}" built_size)
        if(EXISTS "${shipped}")
            file(SIZE "${shipped}" shipped_size)
            if(NOT shipped_size LESS built_size)
                fail("${entry} is not stripped: ${shipped_size} bytes, as built ${built_size}")
            endif()
        endif()
    endif()
    if(EXISTS "${shipped}")
        expect_same("${shipped}" "${expected_file}" "${entry} differs from ${origin} as it should ship")
    else()
        fail("${entry} is not in the archive")
    endif()
endforeach()

# The debug archive: one folder, each program's debug information, the same
# bytes as the build's.
file(ARCHIVE_EXTRACT INPUT "${WORK}/out/${debug_name}" DESTINATION "${WORK}/debug")
list_files(debug_files "${WORK}/debug")
list(TRANSFORM debug_expected PREPEND "${top}-debug/")
list(SORT debug_expected)
compare_lists("${debug_name}" "${debug_expected}" "${debug_files}")
foreach(f IN LISTS debug_files)
    string(REGEX REPLACE "^${top}-debug/" "" name "${f}")
    if(EXISTS "${WORK}/expected-debug/${name}")
        expect_same("${WORK}/debug/${f}" "${WORK}/expected-debug/${name}"
            "${f} is not the debug information of the build's ${name}")
    endif()
endforeach()

# The README says which line the archive is for, in the words the library
# prints on the server (`sm kvo`) and an admin compares with `sm version`.
if(EXISTS "${WORK}/unpacked/${top}/README.txt")
    file(STRINGS "${WORK}/unpacked/${top}/README.txt" said REGEX "^This archive is for SourceMod ")
    string(REPLACE "." "\\." line_pattern "${LINE_TEXT}")
    if(NOT said MATCHES "^This archive is for SourceMod ${line_pattern}\\.\r?$")
        fail("README.txt does not say 'This archive is for SourceMod ${LINE_TEXT}.': '${said}'")
    endif()
endif()

# The README names the commit the archive was made from, which a clone has
# though it has no tag: the one the source tree is at.
if(EXISTS "${WORK}/unpacked/${top}/README.txt")
    file(STRINGS "${WORK}/unpacked/${top}/README.txt" said REGEX "^It was made from commit ")
    find_package(Git QUIET)
    if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse HEAD
            OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT said MATCHES "^It was made from commit ${head}( \\(with changes not committed\\))?\r?$")
            fail("README.txt does not name the source's commit ${head} (build again after a commit): '${said}'")
        endif()
    elseif(NOT said MATCHES "^It was made from commit \\(unknown: the source tree was no git clone\\)\r?$")
        fail("README.txt names a commit of a source tree that is no git clone: '${said}'")
    endif()
endif()

# Line ends of the texts: CRLF throughout in the Windows archive, none in
# the Linux one.
foreach(pair IN LISTS texts)
    string(REGEX MATCH "^([^=]*)=" _ "${pair}")
    set(entry "${CMAKE_MATCH_1}")
    set(shipped "${WORK}/unpacked/${top}/${entry}")
    if(EXISTS "${shipped}")
        kvo_count_line_ends("${shipped}" n_all n_crlf)
        if(crlf AND NOT n_crlf EQUAL n_all)
            fail("${entry}: ${n_crlf} of ${n_all} lines end in CRLF")
        elseif(NOT crlf AND n_crlf GREATER 0)
            fail("${entry}: ${n_crlf} lines end in CRLF")
        endif()
    endif()
endforeach()

# The line's extension alone, installed as into a game server's directory,
# from each build.
foreach(build IN LISTS BUILDS)
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK}/server" --component ${COMPONENT}
        RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_package: cmake --install ${build} --component ${COMPONENT} failed (${rc}):\n${log}")
    endif()
endforeach()
list_files(installed "${WORK}/server")
set(addons ${expected})
list(FILTER addons INCLUDE REGEX "^addons/")
compare_lists("install --component ${COMPONENT}" "${addons}" "${installed}")
foreach(pair IN LISTS binaries)
    string(REGEX MATCH "^(addons/[^=]*)=(.*)$" _ "${pair}")
    if(CMAKE_MATCH_1)
        expect_same("${WORK}/server/${CMAKE_MATCH_1}" "${WORK}/expected/${CMAKE_MATCH_1}"
            "install --component ${COMPONENT}: ${CMAKE_MATCH_1} is not the stripped ${CMAKE_MATCH_2}")
    endif()
endforeach()
# Without a component, every line's library would go to one path.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${WORK}/everything"
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
list_files(installed "${WORK}/everything")
if(rc EQUAL 0 OR installed)
    fail("cmake --install ${BINARY_DIR} without a component was not refused (status ${rc}), or installed '${installed}'")
endif()

if(failures)
    message(FATAL_ERROR "check_package: ${archive_name} is not as shipped:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
list(LENGTH files count)
message(STATUS "${archive_name}: ${count} files as expected, the libraries of SourceMod ${LINE_TEXT}; the ${COMPONENT} component installs the ${top} addons/ part alone")
