# How a file becomes what the release archive holds; included by the install
# rules (cmake/package.cmake) and by the archive's check, so that both make
# the very same bytes.

# Text files in the Windows archive have CRLF line ends, as Notepad and
# every Windows editor expect; the Linux archive keeps them as they are.
function(kvo_release_text in out crlf)
    file(READ "${in}" text)
    if(crlf)
        string(REPLACE "\r\n" "\n" text "${text}")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    file(WRITE "${out}" "${text}")
endfunction()

# A program or library as shipped: without symbols or debug information,
# which go into DEBUG_DIR/NAME.debug; the stripped file names that file
# (.gnu_debuglink), so that a debugger given both finds the one from the
# other.
function(kvo_release_binary objcopy binary debug_dir out)
    get_filename_component(name "${binary}" NAME)
    get_filename_component(out_dir "${out}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}" "${out_dir}")
    set(debug "${debug_dir}/${name}.debug")
    execute_process(COMMAND "${objcopy}" --only-keep-debug "${binary}" "${debug}"
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot keep the debug information of ${binary} with ${objcopy}: ${err}")
    endif()
    execute_process(COMMAND "${objcopy}" --strip-unneeded "--add-gnu-debuglink=${debug}" "${binary}" "${out}"
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot strip ${binary} into ${out} with ${objcopy}: ${err}")
    endif()
endfunction()
