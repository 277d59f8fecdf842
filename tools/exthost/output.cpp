#include "output.h"

#include "text.h"

namespace exthost {

namespace {

Output g_out(kStdout);
Output g_err(kStderr);

}  // namespace

Output &Out()
{
    return g_out;
}

Output &Err()
{
    return g_err;
}

void Output::Put(const char *data, size_t nBytes)
{
    // As a C++ stream, a stream that failed once takes nothing more.
    if (m_failed) {
        return;
    }
    if (nBytes > kBufferSize - m_used) {
        Flush();
        if (nBytes >= kBufferSize) {
            if (!Write(m_stream, data, nBytes)) {
                m_failed = true;
            }
            return;
        }
    }
    __builtin_memcpy(m_buffer + m_used, data, nBytes);
    m_used += nBytes;
}

void Output::Put(const char *psz)
{
    // An extension's null answer shows as a server's printf shows it,
    // rather than cutting the output short.
    if (psz == nullptr) {
        psz = "(null)";
    }
    Put(psz, Length(psz));
}

void Output::PutUnsigned(unsigned int nValue)
{
    char szDigits[kMaxDigits];
    Put(szDigits, DecimalDigits(nValue, szDigits));
}

bool Output::Flush()
{
    if (!m_failed && m_used > 0 && !Write(m_stream, m_buffer, m_used)) {
        m_failed = true;
    }
    m_used = 0;
    return !m_failed;
}

}  // namespace exthost
