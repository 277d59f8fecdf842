#ifndef KVO_MEMORY_SOURCE_H
#define KVO_MEMORY_SOURCE_H

// A span of memory as the format's source: the tools' whole file, read and
// checked before they answer from it. No read makes a system call or fails,
// and none goes past the span: the bytes past its end read as 0xFF, as a
// file's do, and a text ends there. Offsets are 32-bit; a span of 4 GiB and
// more serves, past 2^32, only the bytes of a number or a text that began
// below it, as a stream over such a file does.

#include <string.h>

#include "database_bytes.h"

class CIpReader::CMemoryBytes final : public CIpReader::CDatabaseBytes {
public:
    CMemoryBytes(const unsigned char *pBytes, size_t nBytes) : m_pBytes(pBytes), m_nBytes(nBytes) {}

    uint32_t Number(Part, uint32_t ulOffset, int nBytes) override
    {
        uint32_t ulValue = 0;
        if (static_cast<uint64_t>(ulOffset) + static_cast<uint32_t>(nBytes) <= m_nBytes) {
            const unsigned char *pBytes = m_pBytes + ulOffset;
            for (int i = nBytes - 1; i >= 0; --i) {
                ulValue = (ulValue << 8) | pBytes[i];
            }
            return ulValue;
        }
        for (int i = nBytes - 1; i >= 0; --i) {
            const uint64_t ullAt = static_cast<uint64_t>(ulOffset) + static_cast<uint32_t>(i);
            ulValue = (ulValue << 8) | (ullAt < m_nBytes ? m_pBytes[ullAt] : 0xFFu);
        }
        return ulValue;
    }

    uint32_t Text(CByteString &str, uint32_t ulOffset) override
    {
        if (ulOffset >= m_nBytes) {
            str.clear();
            return 1;
        }
        const unsigned char *pText = m_pBytes + ulOffset;
        const size_t nHeld = m_nBytes - ulOffset;
        const void *pZero = memchr(pText, 0, nHeld);
        const size_t nRun =
            pZero != NULL ? static_cast<size_t>(static_cast<const unsigned char *>(pZero) - pText) : nHeld;
        // Cut to what the string keeps, counted whole; a count that passes
        // 2^32 wraps, as the stream's does.
        str.assign(reinterpret_cast<const char *>(pText), nRun);
        return static_cast<uint32_t>(nRun + 1);
    }

    uint32_t Copy(uint32_t ulOffset, unsigned char *pBuffer, uint32_t ulCount) override
    {
        if (ulOffset >= m_nBytes) {
            return 0;
        }
        const size_t nHeld = m_nBytes - ulOffset;
        const uint32_t ulGot = nHeld < ulCount ? static_cast<uint32_t>(nHeld) : ulCount;
        memcpy(pBuffer, m_pBytes + ulOffset, ulGot);
        return ulGot;
    }

    uint32_t Probe(uint32_t ulOffset, uint32_t, uint32_t) override { return Number(PART_INDEX, ulOffset, IP_LENGTH); }

    void IndexAhead(uint32_t, uint64_t) override {}

    uint64_t End() override
    {
        const uint64_t ullLimit = 0x100000000ull;
        return static_cast<uint64_t>(m_nBytes) < ullLimit ? static_cast<uint64_t>(m_nBytes) : ullLimit;
    }

private:
    const unsigned char *m_pBytes;
    size_t m_nBytes;
};

#endif
