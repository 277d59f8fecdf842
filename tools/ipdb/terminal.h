#ifndef KVO_TOOLS_IPDB_TERMINAL_H
#define KVO_TOOLS_IPDB_TERMINAL_H

#include <cstdio>

namespace ipdb {

// Whether the stream is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

// While it lives, a Windows console on standard output shows UTF-8 as text:
// its output code page is UTF-8, and the one it had comes back at the end,
// also when Ctrl+C ends the program. Output to a file or a pipe, and every
// other system, is left as it is: the bytes are the same either way, only a
// console reads them by its code page.
class Utf8Console {
public:
    // wanted: whether the output is UTF-8 at all (not the database's GBK).
    explicit Utf8Console(bool wanted);
    ~Utf8Console();

    Utf8Console(const Utf8Console &) = delete;
    Utf8Console &operator=(const Utf8Console &) = delete;

private:
#if defined(_WIN32)
    unsigned m_previous = 0;  // the code page to restore; 0 when none was changed
#endif
};

}  // namespace ipdb

#endif
