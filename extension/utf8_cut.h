#ifndef KVO_UTF8_CUT_H
#define KVO_UTF8_CUT_H

#include <stddef.h>

namespace kvo {

// Length of the longest prefix of the UTF-8 text psz (nLen bytes) that fits
// in nRoom bytes without splitting a character. A script buffer cut inside
// a character would show garbage in chat.
inline size_t Utf8WholePrefix(const char *psz, size_t nLen, size_t nRoom)
{
    if (nLen <= nRoom) {
        return nLen;
    }
    size_t n = nRoom;
    // psz[n] is the first byte left out; while it continues a character, the
    // character it belongs to began inside the prefix and must go too.
    while (n > 0 && (static_cast<unsigned char>(psz[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

}  // namespace kvo

#endif
