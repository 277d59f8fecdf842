#include "utf8_to_gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

// One character at a time from UTF-8 to GBK, so that a failure names its
// character: the one part of the conversion that differs between the
// platforms. Code page 936 on Windows; the C library's iconv elsewhere.

#include "qqwry/encoding.h"

#if defined(_WIN32)

#include <windows.h>

namespace ipdb {
namespace {

class GbkEncoder {
public:
    bool Ready(std::string *) const { return true; }

    // Appends the GBK form of one UTF-8 character; false when GBK has none.
    bool Append(const char *utf8, size_t length, std::string *out)
    {
        const UINT CP_GBK = 936;
        WCHAR wide[2];
        int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(length), wide, 2);
        if (units <= 0) {
            return false;
        }
        char bytes[8];
        BOOL usedDefault = FALSE;
        int count = WideCharToMultiByte(CP_GBK, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof(bytes), NULL,
                                        &usedDefault);
        if (count <= 0 || usedDefault) {
            return false;
        }
        out->append(bytes, static_cast<size_t>(count));
        return true;
    }
};

}  // namespace
}  // namespace ipdb

#else

#include <iconv.h>

namespace ipdb {
namespace {

// Owns one converter for the whole text; closed on every way out.
class GbkEncoder {
public:
    GbkEncoder() : m_cd(iconv_open("GBK", "UTF-8")) {}
    ~GbkEncoder()
    {
        if (Opened()) {
            iconv_close(m_cd);
        }
    }
    GbkEncoder(const GbkEncoder &) = delete;
    GbkEncoder &operator=(const GbkEncoder &) = delete;

    bool Ready(std::string *error) const
    {
        if (!Opened()) {
            *error = "this system's iconv cannot convert UTF-8 to GBK (install the C library's gconv modules)";
        }
        return Opened();
    }

    // Appends the GBK form of one UTF-8 character; false when GBK has none.
    bool Append(const char *utf8, size_t length, std::string *out)
    {
        char source[4];
        std::copy(utf8, utf8 + length, source);
        char target[8];
        char *inPtr = source;
        size_t inLeft = length;
        char *outPtr = target;
        size_t outLeft = sizeof(target);
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            return false;
        }
        out->append(target, sizeof(target) - outLeft);
        return true;
    }

private:
    bool Opened() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd;
};

}  // namespace
}  // namespace ipdb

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

}  // namespace

bool Utf8ToGbk(std::string *text, std::string *error)
{
    GbkEncoder encoder;
    if (!encoder.Ready(error)) {
        return false;
    }
    const std::string &in = *text;
    std::string out;
    out.reserve(in.size());
    for (size_t pos = 0; pos < in.size();) {
        uint32_t codePoint = 0;
        const size_t length = qqwry::Utf8SequenceLength(in, pos, &codePoint);
        if (length == 0) {
            *error = "invalid UTF-8 at byte " + std::to_string(pos + 1) + " (is the file GBK? then build without --utf8)";
            return false;
        }
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (!encoder.Append(in.data() + pos, length, &out)) {
            *error = Unrepresentable(in, pos, codePoint, length);
            return false;
        }
        pos += length;
    }
    *text = std::move(out);
    return true;
}

}  // namespace ipdb
