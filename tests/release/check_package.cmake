# Builds the release archive with CPack from a built tree and checks it: one
# top folder named after the version and platform, exactly the files of the
# expected list under it (a missing or an extra file fails), the tools and
# the library executable, and each file the very one of the build or the
# source. Then installs the "extension" component alone, as into a game
# server's directory, and checks that it holds exactly the addons/ part.
#
# cmake -DCPACK=... -DBINARY_DIR=... -DSOURCE_DIR=... -DVERSION=...
#       -DPLATFORM=linux|windows -DEXPECTED=list.txt -DLIBRARY=... -DEXTHOST=... -DWORK=...
#       -P check_package.cmake
foreach(var CPACK BINARY_DIR SOURCE_DIR VERSION PLATFORM EXPECTED LIBRARY EXTHOST WORK)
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

file(STRINGS "${EXPECTED}" expected)
list(SORT expected)
set(top "dozorir_kvo-${VERSION}-${PLATFORM}")
if(PLATFORM STREQUAL "windows")
    set(archive_name "${top}.zip")
else()
    set(archive_name "${top}.tar.gz")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/out")
execute_process(COMMAND "${CPACK}" --config "${BINARY_DIR}/CPackConfig.cmake" -B "${WORK}/out"
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_package: cpack failed (${rc}):\n${log}")
endif()
file(GLOB made LIST_DIRECTORIES false RELATIVE "${WORK}/out" "${WORK}/out/*")
if(NOT made STREQUAL archive_name)
    message(FATAL_ERROR "check_package: cpack made '${made}', expected '${archive_name}' alone:\n${log}")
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

# Contents: the built library and host and the files of the source tree,
# unchanged.
set(pairs
    "addons/sourcemod/scripting/include/dozorir_kvo.inc=${SOURCE_DIR}/scripting/include/dozorir_kvo.inc"
    "addons/sourcemod/scripting/connect_location.sp=${SOURCE_DIR}/scripting/connect_location.sp"
    "addons/sourcemod/configs/kvo_ipdata/README.txt=${SOURCE_DIR}/package/kvo_ipdata_README.txt")
get_filename_component(library_name "${LIBRARY}" NAME)
list(APPEND pairs "addons/sourcemod/extensions/${library_name}=${LIBRARY}")
# The host that ships is the one the host tests and the ABI check ran: on
# Linux the C-runtime-only build, not the C++-library reference.
get_filename_component(exthost_name "${EXTHOST}" NAME)
list(APPEND pairs "bin/${exthost_name}=${EXTHOST}")
foreach(pair IN LISTS pairs)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${pair}")
    set(entry "${CMAKE_MATCH_1}")
    set(origin "${CMAKE_MATCH_2}")
    if(EXISTS "${WORK}/unpacked/${top}/${entry}")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/unpacked/${top}/${entry}" "${origin}"
            RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            fail("${entry} differs from ${origin}")
        endif()
    else()
        fail("${entry} is not in the archive")
    endif()
endforeach()

# The extension alone, installed as into a game server's directory.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${WORK}/server" --component extension
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_package: cmake --install --component extension failed (${rc}):\n${log}")
endif()
list_files(installed "${WORK}/server")
set(addons ${expected})
list(FILTER addons INCLUDE REGEX "^addons/")
compare_lists("install --component extension" "${addons}" "${installed}")

if(failures)
    message(FATAL_ERROR "check_package: ${archive_name} is not as shipped:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
list(LENGTH files count)
message(STATUS "${archive_name}: ${count} files as expected; the extension component installs the ${top} addons/ part alone")
