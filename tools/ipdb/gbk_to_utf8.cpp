/*
 * Converts one whole GBK text per call and reports a text that does not convert instead of
 * replacing characters. Windows goes through UTF-16, calling each system function once for the
 * size and once for the result. Elsewhere one iconv descriptor is opened by the constructor, reset
 * at the start of each conversion and closed by the destructor; a failed opening is told only when
 * Convert is called. The descriptor carries state, so one object serves one conversion at a time.
 */
#include "gbk_to_utf8.h"

#include <cstdio>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace ipdb {
namespace {

// pos counts from 0 and the message from 1: pos 4 is told as byte 5. A pos at the end of the text
// shows 0x00 rather than reading past it.
std::string Unconvertible(const std::string &gbk, size_t pos)
{
    char byte[8];
    std::snprintf(byte, sizeof(byte), "0x%02X", pos < gbk.size() ? static_cast<unsigned char>(gbk[pos]) : 0u);
    return "the GBK text has no UTF-8 form from byte " + std::to_string(pos + 1) + " (" + byte + ") on";
}

}  // namespace

#if defined(_WIN32)

const UINT CP_GBK = 936;

GbkToUtf8::GbkToUtf8() = default;
GbkToUtf8::~GbkToUtf8() = default;

bool GbkToUtf8::Convert(const std::string &gbk, std::string *utf8, std::string *error)
{
    utf8->clear();
    // The system call returns 0 for an empty input, which below would count as a failure.
    if (gbk.empty()) {
        return true;
    }
    const int size = static_cast<int>(gbk.size());
    const int units = MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
    if (units <= 0) {
        *error = Unconvertible(gbk, 0);
        return false;
    }
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    utf8->resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &(*utf8)[0], bytes, nullptr, nullptr);
    return true;
}

#else

GbkToUtf8::GbkToUtf8()
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // iconv_open reports failure as -1; stored as null, it leaves the other methods one value to
    // test.
    m_converter = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

GbkToUtf8::~GbkToUtf8()
{
    if (m_converter != nullptr) {
        iconv_close(static_cast<iconv_t>(m_converter));
    }
}

bool GbkToUtf8::Convert(const std::string &gbk, std::string *utf8, std::string *error)
{
    if (m_converter == nullptr) {
        *error = "this system's iconv cannot convert GBK to UTF-8 (install the C library's gconv modules)";
        return false;
    }
    iconv_t cd = static_cast<iconv_t>(m_converter);
    // Null arguments put the descriptor back in its initial state, so nothing left by an earlier
    // text, a failed one included, reaches this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A GBK character is one or two bytes, its UTF-8 form at most three.
    std::string in = gbk;
    utf8->assign(gbk.size() * 3 + 4, '\0');
    char *inPtr = &in[0];
    size_t inLeft = in.size();
    char *outPtr = &(*utf8)[0];
    size_t outLeft = utf8->size();
    // iconv lowers inLeft as it consumes input, so on failure the size less inLeft is where it
    // stopped: 6 bytes with 2 left gives pos 4.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        *error = Unconvertible(gbk, gbk.size() - inLeft);
        utf8->clear();
        return false;
    }
    // Cuts off the unused room: two characters of 2 bytes each get a buffer of 16, and when they
    // take 3 bytes each outLeft is 10 and 6 remain.
    utf8->resize(utf8->size() - outLeft);
    return true;
}

#endif

}  // namespace ipdb
