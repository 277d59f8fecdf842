#include "utf8_to_gbk.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "qqwry/encoding.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace ipdb {
namespace {

std::string Unrepresentable(const std::string &text, size_t pos, uint32_t codePoint, size_t length)
{
    char name[16];
    std::snprintf(name, sizeof(name), "U+%04lX", static_cast<unsigned long>(codePoint));
    return "character " + std::string(name) + " \"" + text.substr(pos, length) + "\" at byte " +
           std::to_string(pos + 1) + " has no GBK form";
}

#if defined(_WIN32)

const UINT CP_GBK = 936;

// One character's GBK form; false when GBK has none.
bool ConvertOne(const std::string &utf8, std::string *out)
{
    WCHAR wide[2];
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide, 2);
    if (units <= 0) {
        return false;
    }
    char bytes[8];
    BOOL usedDefault = FALSE;
    int count = WideCharToMultiByte(CP_GBK, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof(bytes), NULL, &usedDefault);
    if (count <= 0 || usedDefault) {
        return false;
    }
    out->append(bytes, static_cast<size_t>(count));
    return true;
}

#endif

}  // namespace

bool Utf8ToGbk(std::string *text, std::string *error)
{
    const std::string &in = *text;
    std::string out;
    out.reserve(in.size());
#if !defined(_WIN32)
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *error = "this system's iconv cannot convert UTF-8 to GBK (install the C library's gconv modules)";
        return false;
    }
#endif
    for (size_t pos = 0; pos < in.size();) {
        uint32_t codePoint = 0;
        const size_t length = qqwry::Utf8SequenceLength(in, pos, &codePoint);
        if (length == 0) {
#if !defined(_WIN32)
            iconv_close(cd);
#endif
            *error = "invalid UTF-8 at byte " + std::to_string(pos + 1) + " (is the file GBK? then build without --utf8)";
            return false;
        }
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
            pos += length;
            continue;
        }
#if defined(_WIN32)
        if (!ConvertOne(in.substr(pos, length), &out)) {
            *error = Unrepresentable(in, pos, codePoint, length);
            return false;
        }
#else
        // One character at a time, so a failure names its character.
        char source[4];
        in.copy(source, length, pos);
        char target[8];
        char *inPtr = source;
        size_t inLeft = length;
        char *outPtr = target;
        size_t outLeft = sizeof(target);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            iconv_close(cd);
            *error = Unrepresentable(in, pos, codePoint, length);
            return false;
        }
        out.append(target, sizeof(target) - outLeft);
#endif
        pos += length;
    }
#if !defined(_WIN32)
    iconv_close(cd);
#endif
    *text = std::move(out);
    return true;
}

}  // namespace ipdb
