#ifndef KVO_TESTS_VIRTUAL_CLOCK_H
#define KVO_TESTS_VIRTUAL_CLOCK_H

// A clock the test moves by hand, put under the extension by the host as a
// server's own process could: the library keeps no door for it. On Linux
// the test program defines clock_gettime, which the loader binds the
// library's calls to ahead of the C library's; it answers from the real
// clock unless a VirtualClock runs. On Windows the host writes its own
// functions into the library's imports of GetTickCount64 and
// GetSystemTimeAsFileTime. Both the monotonic clock and the wall clock move
// together, and files written under it are given its time, so that a file's
// age is the clock's.

#include <cstdint>
#include <string>

namespace host_test {

class VirtualClock {
public:
    // Starts at the real clocks' readings, over the library that library
    // (the host's handle of it) names; false with the reason in *error.
    // One at a time.
    bool Start(void *library, std::string *error);
    ~VirtualClock();

    void Advance(uint64_t ullMilliseconds);
    uint64_t Milliseconds() const;
    // Gives the file the clock's time as its modification time; false when
    // the system refused.
    bool Stamp(const std::string &path) const;
};

}  // namespace host_test

#endif
