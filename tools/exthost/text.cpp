/*
 * Measures and compares C strings, and builds byte strings that grow on demand. Every append goes
 * through Reserve, which keeps the capacity above the size so that the terminator has room. Size
 * and terminator are updated after the bytes are in place. A failed or overflowing allocation ends
 * in OutOfMemory, so callers get no error to check.
 */
#include "text.h"

#include "output.h"

namespace exthost {

namespace {

// Formatted texts longer than this are cut: a server's own message
// buffers are far smaller.
const size_t MAX_FORMATTED = 1u << 20;

}  // namespace

size_t Length(const char *psz)
{
    size_t nLen = 0;
    while (psz[nLen] != '\0') {
        ++nLen;
    }
    return nLen;
}

bool Equal(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool StartsWith(const char *psz, const char *prefix)
{
    // A shorter psz fails at its own terminator, so nothing past it is read.
    while (*prefix != '\0') {
        if (*psz++ != *prefix++) {
            return false;
        }
    }
    return true;
}

void OutOfMemory()
{
    // ExitNow drops buffered text, so both streams are flushed first.
    Out().Flush();
    Err().Put(kProgramName);
    Err().Put(": out of memory\n");
    Err().Flush();
    ExitNow(1);
}

void Text::Reserve(size_t nSize)
{
    if (nSize < m_capacity) {
        return;
    }
    if (nSize == static_cast<size_t>(-1)) {
        OutOfMemory();
    }
    size_t nCapacity = m_capacity == 0 ? 64 : m_capacity;
    // Doubles until strictly above nSize: 64 bytes of text need a capacity of 128, since the
    // terminator takes one more. Near the top of size_t, where doubling would wrap, it settles for
    // nSize + 1.
    while (nCapacity <= nSize) {
        nCapacity = nCapacity > static_cast<size_t>(-1) / 2 ? nSize + 1 : nCapacity * 2;
    }
    void *pData = Reallocate(m_data, nCapacity);
    if (pData == nullptr) {
        OutOfMemory();
    }
    m_data = static_cast<char *>(pData);
    m_capacity = nCapacity;
}

void Text::Resize(size_t nSize)
{
    // The strict test also keeps Clear from writing through a null m_data when nothing was ever
    // appended.
    if (nSize < m_size) {
        m_size = nSize;
        m_data[m_size] = '\0';
    }
}

void Text::Append(const char *data, size_t nBytes)
{
    // The extra 1 is the terminator; without this test the sum below could wrap and reserve too
    // little.
    if (nBytes > static_cast<size_t>(-1) - 1 - m_size) {
        OutOfMemory();
    }
    Reserve(m_size + nBytes);
    if (nBytes > 0) {
        __builtin_memmove(m_data + m_size, data, nBytes);
    }
    m_size += nBytes;
    m_data[m_size] = '\0';
}

size_t DecimalDigits(unsigned int nValue, char *szDigits)
{
    char szReversed[kMaxDigits];
    size_t nDigits = 0;
    // Testing at the end gives 0 its one digit.
    do {
        szReversed[nDigits++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    for (size_t i = 0; i < nDigits; ++i) {
        szDigits[i] = szReversed[nDigits - 1 - i];
    }
    return nDigits;
}

void Text::AppendUnsigned(unsigned int nValue)
{
    char szDigits[kMaxDigits];
    Append(szDigits, DecimalDigits(nValue, szDigits));
}

void Text::AppendFormatV(const char *fmt, va_list ap)
{
    if (fmt == nullptr) {
        return;
    }
    // The platform's formatter says only whether a text fitted, so the
    // room doubles until it does.
    size_t nRoom = 256;
    for (;;) {
        Reserve(m_size + nRoom);
        va_list apTry;
        // Formatting uses up a va_list, so each try needs a fresh copy. m_size stays put until the
        // end, so a retry overwrites the cut text: 300 bytes fail at 256 and fit at 512.
        va_copy(apTry, ap);
        size_t nWritten = 0;
        bool bFitted = FormatV(m_data + m_size, nRoom + 1, fmt, apTry, &nWritten);
        va_end(apTry);
        if (bFitted || nRoom >= MAX_FORMATTED) {
            m_size += nWritten;
            m_data[m_size] = '\0';
            return;
        }
        nRoom *= 2;
    }
}

void Text::Replace(char from, char to)
{
    for (size_t i = 0; i < m_size; ++i) {
        if (m_data[i] == from) {
            m_data[i] = to;
        }
    }
}

}  // namespace exthost
