# The SourceMod lines every build makes a library for, and where each one's
# choice is made: a target built for a line gets KVO_SOURCEMOD_LINE, which
# sdk/sm_line.h turns into the interface version and the script context.
#
#   1.12  SourceMod 1.10 to 1.12 (interface 8, or 7 on Windows); its library
#         stays where it always was, build/<preset>/;
#   1.13  SourceMod 1.13's development line (interface 9); its library, under
#         the same file name, goes to build/<preset>/sourcemod-1.13/.
set(KVO_SOURCEMOD_LINES 1.12 1.13)

# kvo_sourcemod_line(TARGET LINE): builds TARGET's sources for LINE.
function(kvo_sourcemod_line target line)
    if(line STREQUAL "1.12")
        target_compile_definitions(${target} PRIVATE KVO_SOURCEMOD_LINE=112)
    elseif(line STREQUAL "1.13")
        target_compile_definitions(${target} PRIVATE KVO_SOURCEMOD_LINE=113)
    else()
        message(FATAL_ERROR "no SourceMod line ${line}: the lines are ${KVO_SOURCEMOD_LINES}")
    endif()
endfunction()

# kvo_line_suffix(OUT LINE): "" for 1.12, whose targets keep their names,
# "_sm113" for 1.13.
function(kvo_line_suffix out line)
    if(line STREQUAL "1.12")
        set(${out} "" PARENT_SCOPE)
    else()
        string(REPLACE "." "" digits "${line}")
        set(${out} "_sm${digits}" PARENT_SCOPE)
    endif()
endfunction()

# kvo_line_dir(OUT LINE): the directory under the build tree where LINE's
# library goes.
function(kvo_line_dir out line)
    if(line STREQUAL "1.12")
        set(${out} "${CMAKE_BINARY_DIR}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_BINARY_DIR}/sourcemod-${line}" PARENT_SCOPE)
    endif()
endfunction()

# kvo_line_text(OUT LINE): the SourceMod releases LINE stands for, as an
# admin compares them with `sm version` ("1.10-1.12", "1.13"). Taken from
# sdk/sm_line.h, where the library gets the text it prints, so that the
# release archive named after its line says what its libraries say.
function(kvo_line_text out line)
    string(REPLACE "." "_" id "${line}")
    set(header "${PROJECT_SOURCE_DIR}/sdk/sm_line.h")
    file(STRINGS "${header}" define REGEX "^#define KVO_SOURCEMOD_${id}_TEXT \"[^\"]+\"$")
    if(NOT define MATCHES "\"([^\"]+)\"$")
        message(FATAL_ERROR "${header} has no '#define KVO_SOURCEMOD_${id}_TEXT \"...\"' for SourceMod line ${line}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
endfunction()
