# The extension's date text for a given SOURCE_DATE_EPOCH (cmake/build_date.cmake)
# must be what the compiler's __DATE__ is for it: the same form, the same
# day in UTC, a day below 10 padded with a space.
#
# cmake -DSOURCE_DIR=... -DCC=... -DWORK=... -P date_text_test.cmake
cmake_policy(VERSION 3.25)
foreach(var SOURCE_DIR CC WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "date_text_test: -D${var}=... is required")
    endif()
endforeach()
include("${SOURCE_DIR}/cmake/build_date.cmake")

file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/date.c" "__DATE__\n")
set(cases
    "0=Jan  1 1970"
    "951782400=Feb 29 2000"          # a leap day, at midnight
    "1700000000=Nov 14 2023"
    "1757462399=Sep  9 2025"         # the last second of a day below 10
    "1767225599=Dec 31 2025")        # the last second of a year
set(failures "")
foreach(case IN LISTS cases)
    string(REGEX MATCH "^([0-9]+)=(.*)$" _ "${case}")
    set(epoch "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
    kvo_date_text(ours "${epoch}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}"
            "${CC}" -E -P -x c "${WORK}/date.c"
        RESULT_VARIABLE rc OUTPUT_VARIABLE compilers ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "date_text_test: ${CC} -E failed (${rc}): ${err}")
    endif()
    string(STRIP "${compilers}" compilers)
    if(NOT ours STREQUAL expected OR NOT compilers STREQUAL "\"${expected}\"")
        string(APPEND failures "  ${epoch}: ours '${ours}', the compiler's ${compilers}, expected '${expected}'\n")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
    message(FATAL_ERROR "date_text_test: the date texts differ:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "date_text_test: ${count} times give the compiler's date text")
