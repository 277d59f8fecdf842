#ifndef KVO_NUMBER_TEXT_H
#define KVO_NUMBER_TEXT_H

// 64-bit numbers as text for the reader's messages, without relying on the
// C runtime's support for 64-bit formats (the Windows build's msvcrt lacks
// it).

#include <stddef.h>
#include <stdint.h>

namespace kvo {

// The decimal text of ullValue, written at the end of pszBuffer; returns
// where it starts.
inline const char *Decimal(uint64_t ullValue, char *pszBuffer, size_t nSize)
{
    char *p = pszBuffer + nSize - 1;
    *p = '\0';
    do {
        *--p = static_cast<char>('0' + ullValue % 10);
        ullValue /= 10;
    } while (ullValue != 0 && p > pszBuffer);
    return p;
}

// "0x" and at least eight upper-case hexadecimal digits, as the messages
// give file offsets; a buffer of 19 bytes takes any value.
inline const char *Hex(uint64_t ullValue, char *pszBuffer, size_t nSize)
{
    const char szDigits[] = "0123456789ABCDEF";
    char *p = pszBuffer + nSize - 1;
    *p = '\0';
    int nDigits = 0;
    while ((ullValue != 0 || nDigits < 8) && p > pszBuffer + 2) {
        *--p = szDigits[ullValue & 0xF];
        ullValue >>= 4;
        ++nDigits;
    }
    *--p = 'x';
    *--p = '0';
    return p;
}

}  // namespace kvo

#endif
