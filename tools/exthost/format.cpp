/*
 * Measures the text with one vsnprintf pass, then writes it with a second; a null format, an empty
 * result or a formatting error gives an empty string.
 */
#include "format.h"

#include <stdio.h>

#include <vector>

namespace exthost {

std::string FormatV(const char *fmt, va_list ap)
{
    if (fmt == nullptr) {
        return std::string();
    }
    // Measuring uses up its argument list, so it works on a copy.
    va_list apCount;
    va_copy(apCount, ap);
    int nLen = vsnprintf(nullptr, 0, fmt, apCount);
    va_end(apCount);
    if (nLen <= 0) {
        return std::string();
    }
    std::vector<char> text(static_cast<size_t>(nLen) + 1);
    vsnprintf(text.data(), text.size(), fmt, ap);
    return std::string(text.data(), static_cast<size_t>(nLen));
}

}  // namespace exthost
