# Texts fixed when the build is configured, written into generated headers
# under the build tree: the tools' version (the project's), the maker's
# names that the extension shows the host, and its date. A packager sets the
# maker's names on the command line, e.g. -DKVO_MAKER_CONTACT=admin@example.net,
# without editing the code.
set(KVO_MAKER_CONTACT_DEFAULT "kvo-maintainers@example.org")
set(KVO_MAKER_FORUM_HOST_DEFAULT "forum.example.org")
set(KVO_MAKER_DOMAIN_DEFAULT "example.org")
set(KVO_MAKER_CONTACT "${KVO_MAKER_CONTACT_DEFAULT}" CACHE STRING
    "Maker's contact in the extension's name and author texts")
set(KVO_MAKER_FORUM_HOST "${KVO_MAKER_FORUM_HOST_DEFAULT}" CACHE STRING
    "Maker's forum host in the extension's name, author and URL texts")
set(KVO_MAKER_DOMAIN "${KVO_MAKER_DOMAIN_DEFAULT}" CACHE STRING
    "Maker's domain in the Windows build's author text")

# Each value becomes a C string literal: backslashes and quotes are escaped,
# and a value that a literal cannot hold on one line stops the configure.
function(kvo_c_string out value name)
    if(value MATCHES "[\r\n]")
        message(FATAL_ERROR "${name} must be one line of text; set it again with -D${name}=...")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

kvo_c_string(KVO_VERSION_LITERAL "${PROJECT_VERSION}" PROJECT_VERSION)
kvo_c_string(KVO_MAKER_CONTACT_LITERAL "${KVO_MAKER_CONTACT}" KVO_MAKER_CONTACT)
kvo_c_string(KVO_MAKER_FORUM_HOST_LITERAL "${KVO_MAKER_FORUM_HOST}" KVO_MAKER_FORUM_HOST)
kvo_c_string(KVO_MAKER_DOMAIN_LITERAL "${KVO_MAKER_DOMAIN}" KVO_MAKER_DOMAIN)

# The extension's date text: the day of the release's time when the
# configure is given one (SOURCE_DATE_EPOCH, which scripts/release.sh sets
# to the commit's), so that one commit always gives one text, and the header
# changes, and what includes it is built again, exactly when that day does;
# otherwise the compiler's date of the build.
include(${CMAKE_CURRENT_LIST_DIR}/build_date.cmake)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    kvo_date_text(KVO_BUILD_DATE "$ENV{SOURCE_DATE_EPOCH}")
    set(KVO_BUILD_DATE_LITERAL "\"${KVO_BUILD_DATE}\"")
else()
    set(KVO_BUILD_DATE_LITERAL "__DATE__")
endif()

set(KVO_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(cmake/kvo_version.h.in "${KVO_GENERATED_DIR}/kvo_version.h" @ONLY)
configure_file(cmake/kvo_maker.h.in "${KVO_GENERATED_DIR}/kvo_maker.h" @ONLY)
configure_file(cmake/kvo_build_date.h.in "${KVO_GENERATED_DIR}/kvo_build_date.h" @ONLY)
