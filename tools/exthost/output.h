#ifndef KVO_EXTHOST_OUTPUT_H
#define KVO_EXTHOST_OUTPUT_H

// Buffered standard output and standard error, byte for byte.

#include <stddef.h>

#include "platform.h"

namespace exthost {

// Starts the program's own messages on standard error.
constexpr char kProgramName[] = "exthost";

class Output {
public:
    // Constant: the two streams exist before the entry point runs any code,
    // since no runtime startup runs constructors on Windows.
    constexpr explicit Output(Stream stream) : m_stream(stream), m_used(0), m_failed(false), m_buffer{} {}
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void Put(const char *data, size_t nBytes);
    // A terminated text; a null pointer is "(null)".
    void Put(const char *psz);
    void Put(char c) { Put(&c, 1); }
    void PutUnsigned(unsigned int nValue);
    // Writes what is buffered; false when any write of this stream failed.
    // A failed stream writes nothing more.
    bool Flush();

private:
    static const size_t kBufferSize = 4096;

    Stream m_stream;
    size_t m_used;
    bool m_failed;
    char m_buffer[kBufferSize];
};

// Standard output: the lookups and --info lines.
Output &Out();
// Standard error: diagnostics; written out by each caller with Flush.
Output &Err();

}  // namespace exthost

#endif
