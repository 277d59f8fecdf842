#include "core.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace exthost {

namespace {

std::string FormatV(const char *fmt, va_list ap)
{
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

}  // namespace

size_t Core::BuildPath(SourceMod::PathType type, char *buffer, size_t maxlength, const char *fmt, ...)
{
    ++m_buildPathCalls;
    m_lastPath.clear();
    if (buffer == nullptr || maxlength == 0) {
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    std::string strText = fmt != nullptr ? FormatV(fmt, ap) : std::string();
    va_end(ap);

    std::string strPath = type == SourceMod::Path_SM ? m_sourcemodDir + "/" + strText : strText;
    size_t nLen = strPath.size() < maxlength ? strPath.size() : maxlength - 1;
    memcpy(buffer, strPath.data(), nLen);
    buffer[nLen] = '\0';
    m_lastPath.assign(buffer, nLen);
    return nLen;
}

}  // namespace exthost
