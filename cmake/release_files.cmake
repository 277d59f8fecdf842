# How a file becomes what the release archive holds; included by the install
# rules (cmake/package.cmake) and by the archive's check, so that both make
# the very same bytes.

# Text files in the Windows archive have CRLF line ends, as Notepad and
# every Windows editor expect; the Linux archive keeps them as they are.
# (file(READ) drops carriage returns, so a source's own CRLF ends come out
# as single ones either way.)
function(kvo_release_text in out crlf)
    file(READ "${in}" text)
    if(crlf)
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    file(WRITE "${out}" "${text}")
endfunction()

# The count of line feeds in a file, and of those after a carriage return,
# from its bytes (file(READ) as text would hide the carriage returns).
function(kvo_count_line_ends file lf_out crlf_out)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
    string(REGEX MATCHALL "0a " lf "${bytes}")
    string(REGEX MATCHALL "0d 0a " crlf "${bytes}")
    list(LENGTH lf n_lf)
    list(LENGTH crlf n_crlf)
    set(${lf_out} ${n_lf} PARENT_SCOPE)
    set(${crlf_out} ${n_crlf} PARENT_SCOPE)
endfunction()

# A program or library as shipped: without symbols or debug information,
# which go into DEBUG_DIR/NAME.debug; the stripped file names that file
# (.gnu_debuglink), so that a debugger given both finds the one from the
# other. A PE file's header carries a time stamp, which objcopy would set to
# the present: it takes the release's time instead (SOURCE_DATE_EPOCH, the
# commit's in scripts/release.sh), or none (0), so that one commit always
# ships the same bytes.
function(kvo_release_binary objcopy binary debug_dir out)
    get_filename_component(name "${binary}" NAME)
    get_filename_component(out_dir "${out}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}" "${out_dir}")
    set(debug "${debug_dir}/${name}.debug")
    set(stamp 0)
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        set(stamp "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(objcopy "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${stamp}" "${objcopy}")
    execute_process(COMMAND ${objcopy} --only-keep-debug "${binary}" "${debug}"
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot keep the debug information of ${binary} with ${objcopy}: ${err}")
    endif()
    execute_process(COMMAND ${objcopy} --strip-unneeded "--add-gnu-debuglink=${debug}" "${binary}" "${out}"
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot strip ${binary} into ${out} with ${objcopy}: ${err}")
    endif()
endfunction()
