# The extension's date text for a time in seconds since 1970, in the form
# of the compiler's __DATE__ ("Aug 29 2015", "Aug  9 2015"), the day taken
# in UTC, as GCC takes it from SOURCE_DATE_EPOCH.
function(kvo_date_text out epoch)
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a count of seconds since 1970: "
            "set it to one (the commit's is git log -1 --format=%ct) or unset it")
    endif()
    # string(TIMESTAMP) formats the present or SOURCE_DATE_EPOCH, nothing else.
    set(had "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP parts "%Y;%m;%d" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${had}")
    list(GET parts 0 year)
    list(GET parts 1 month)
    list(GET parts 2 day)
    string(REGEX REPLACE "^0" "" month "${month}")
    math(EXPR month "${month} - 1")
    set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET names ${month} month)
    string(REGEX REPLACE "^0" " " day "${day}")
    set(${out} "${month} ${day} ${year}" PARENT_SCOPE)
endfunction()
