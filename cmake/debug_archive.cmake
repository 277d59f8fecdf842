# Run by CPack after it made the release archive, before it copies it out:
# writes that archive anew from CPack's own staging folder, and packs the
# debug information that the install of the archive's components kept
# (the folders CPACK_KVO_DEBUG_DIRS, and the x86-64 build's
# CPACK_KVO_X64_DEBUG_DIRS into x64/) into <release>-debug.tar.gz (or .zip,
# as the release), one folder at the top.
# Both through cmake/write_archive.py, so that the same files give the same
# archive: CPack's own takes owners, folder modes and times from the disk.
# The entries' time is SOURCE_DATE_EPOCH (scripts/release.sh sets it to the
# commit's), or the present.
if(NOT CPACK_KVO_PYTHON3)
    message(FATAL_ERROR "python3 writes the release archives, and the configure found none: "
        "run scripts/setup.sh linux32 (or windows32), then configure again")
endif()
string(TIMESTAMP archive_time "%s" UTC)  # SOURCE_DATE_EPOCH when it is set
if(CPACK_KVO_DEBUG_FORMAT STREQUAL "ZIP")
    set(format zip)
else()
    set(format tgz)
endif()
function(write_archive archive folder)
    execute_process(COMMAND "${CPACK_KVO_PYTHON3}" "${CPACK_KVO_ARCHIVE_WRITER}"
            ${format} ${archive_time} "${archive}" "${folder}"
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot write ${archive}: ${err}")
    endif()
endfunction()

list(LENGTH CPACK_PACKAGE_FILES count)
if(NOT count EQUAL 1 OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "CPack made '${CPACK_PACKAGE_FILES}' from '${CPACK_TEMPORARY_DIRECTORY}': "
        "expected one archive of one folder")
endif()
write_archive("${CPACK_PACKAGE_FILES}" "${CPACK_TEMPORARY_DIRECTORY}")

set(out_dir "${CPACK_PACKAGE_DIRECTORY}")
set(name "${CPACK_PACKAGE_FILE_NAME}-debug")
set(stage "${out_dir}/_debug_stage")
file(REMOVE_RECURSE "${stage}")
# Each folder's .debug files into SUB of the debug archive's folder; a
# folder without one means an install that kept nothing.
function(stage_debug dirs sub)
    foreach(dir IN LISTS dirs)
        file(GLOB debug_files LIST_DIRECTORIES false "${dir}/*.debug")
        if(NOT debug_files)
            message(FATAL_ERROR "no debug information in ${dir}: the install kept none")
        endif()
        file(COPY ${debug_files} DESTINATION "${stage}/${name}${sub}")
    endforeach()
endfunction()
stage_debug("${CPACK_KVO_DEBUG_DIRS}" "")
stage_debug("${CPACK_KVO_X64_DEBUG_DIRS}" "/x64")
if(format STREQUAL "zip")
    set(archive "${out_dir}/${name}.zip")
else()
    set(archive "${out_dir}/${name}.tar.gz")
endif()
file(REMOVE "${archive}")
write_archive("${archive}" "${stage}/${name}")
file(REMOVE_RECURSE "${stage}")
message(STATUS "CPack: - debug information: ${archive}")
