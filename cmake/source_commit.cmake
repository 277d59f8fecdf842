# The commit the release archives are made from, for their README.txt to
# name: a clone has no tags, but it has every commit, and the commit named
# is the one to check out to build the archive again. KVO_SOURCE_COMMIT is
# its full hash, with " with changes not committed" when the work tree
# differs from it (no commit builds those archives again), or a text saying
# that the source is no git clone. Taken at configure; a new commit or a
# checkout configures the build again, so that the archives never name the
# commit before.
set(KVO_SOURCE_COMMIT "(unknown: the source tree was no git clone)")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --show-toplevel
        RESULT_VARIABLE kvo_git_status OUTPUT_VARIABLE kvo_git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A source tree inside some other repository is no clone of its own.
    if(kvo_git_status EQUAL 0)
        file(REAL_PATH "${kvo_git_top}" kvo_git_top)
    endif()
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" kvo_source_dir)
    if(kvo_git_status EQUAL 0 AND kvo_git_top STREQUAL kvo_source_dir)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse HEAD
            OUTPUT_VARIABLE kvo_git_head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" status --porcelain --untracked-files=no
            OUTPUT_VARIABLE kvo_git_changes ERROR_QUIET)
        set(KVO_SOURCE_COMMIT "${kvo_git_head}")
        if(NOT kvo_git_changes STREQUAL "")
            string(APPEND KVO_SOURCE_COMMIT " (with changes not committed)")
        endif()
        # HEAD moves with a checkout, the branch's ref with a commit; a ref
        # packed away lives in packed-refs.
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --path-format=absolute
                --git-path HEAD --git-path packed-refs
            OUTPUT_VARIABLE kvo_git_files OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" symbolic-ref -q HEAD
            OUTPUT_VARIABLE kvo_git_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(kvo_git_ref)
            execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --path-format=absolute
                    --git-path "${kvo_git_ref}"
                OUTPUT_VARIABLE kvo_git_ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            string(APPEND kvo_git_files "\n${kvo_git_ref_file}")
        endif()
        string(REPLACE "\n" ";" kvo_git_files "${kvo_git_files}")
        foreach(file IN LISTS kvo_git_files)
            if(EXISTS "${file}")
                set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
            endif()
        endforeach()
    endif()
endif()
