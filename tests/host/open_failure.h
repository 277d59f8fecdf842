#ifndef KVO_TESTS_HOST_OPEN_FAILURE_H
#define KVO_TESTS_HOST_OPEN_FAILURE_H

// The library's opens of one path made to fail as they fail for a file the
// server's user may not read (EACCES, "Permission denied"), while the file
// stays as it was: its identity, size and time do not change, as a chmod
// changes none of them. The tests run as root, whom permissions do not
// stop, so the host puts its own fopen under the library's, as it puts its
// clock (virtual_clock.h): on Linux the test program defines fopen64, which
// the loader binds the library's calls to, and which serves the program's
// own opens as the C library does; on Windows the host writes its function
// into the library's import of msvcrt's fopen.

#include <string>

namespace host_test {

class OpenFailure {
public:
    OpenFailure() = default;
    ~OpenFailure();  // opens work again
    OpenFailure(const OpenFailure &) = delete;
    OpenFailure &operator=(const OpenFailure &) = delete;

    // Fails every open of path by the library the host's handle names from
    // now on; false with the reason in *error. On Linux the program's own
    // opens of path fail too.
    bool Start(void *library, const std::string &path, std::string *error);
    void Stop();
};

}  // namespace host_test

#endif
