#include "gbk.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "qqwry/encoding.h"

namespace ipdb {
namespace {

std::string Unconvertible(const std::string &gbk, size_t pos)
{
    char byte[8];
    std::snprintf(byte, sizeof(byte), "0x%02X", pos < gbk.size() ? static_cast<unsigned char>(gbk[pos]) : 0u);
    return "the GBK text has no UTF-8 form from byte " + std::to_string(pos + 1) + " (" + byte + ") on";
}

std::string Unrepresentable(const std::string &text, size_t pos, uint32_t codePoint, size_t length)
{
    char name[16];
    std::snprintf(name, sizeof(name), "U+%04lX", static_cast<unsigned long>(codePoint));
    return "character " + std::string(name) + " \"" + text.substr(pos, length) + "\" at byte " +
           std::to_string(pos + 1) + " has no GBK form";
}

}  // namespace
}  // namespace ipdb

// The one part of the conversions that differs between the platforms: code
// page 936 through UTF-16 on Windows, the C library's iconv elsewhere. Each
// side gives GbkToUtf8's converter and a GbkEncoder, which appends the GBK
// form of one UTF-8 character at a time so that a failure names its
// character.
#if defined(_WIN32)

#include <windows.h>

#include "gbk_code_page.h"
#include "ip_reader.h"

namespace ipdb {

struct GbkToUtf8::Converter {};

bool GbkToUtf8::Convert(const std::string &gbk, std::string *utf8, std::string *error)
{
    utf8->clear();
    if (gbk.empty()) {
        return true;
    }
    const int size = static_cast<int>(gbk.size());
    const int units = MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
    if (units <= 0) {
        // The system says only that the text fails; the reader finds where.
        *error = Unconvertible(gbk, CIpReader::FindUnconvertible(gbk.data(), gbk.size()));
        return false;
    }
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    utf8->resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &(*utf8)[0], bytes, nullptr, nullptr);
    return true;
}

namespace {

class GbkEncoder {
public:
    bool Ready(std::string *) const { return true; }

    // Appends the GBK form of one UTF-8 character; false when GBK has none.
    bool Append(const char *utf8, size_t length, std::string *out)
    {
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

#include <algorithm>

#include <iconv.h>

namespace ipdb {
namespace {

// One iconv converter, closed on every way out.
class Iconv {
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)), m_to(to), m_from(from) {}
    ~Iconv()
    {
        if (Opened()) {
            iconv_close(m_cd);
        }
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // False with *error set when this system's iconv lacks the conversion.
    bool Ready(std::string *error) const
    {
        if (!Opened()) {
            *error = std::string("this system's iconv cannot convert ") + m_from + " to " + m_to +
                     " (install the C library's gconv modules)";
        }
        return Opened();
    }

    iconv_t Get() const { return m_cd; }

private:
    bool Opened() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd;
    const char *m_to;
    const char *m_from;
};

}  // namespace

struct GbkToUtf8::Converter {
    Iconv iconv{"UTF-8", "GBK"};
};

bool GbkToUtf8::Convert(const std::string &gbk, std::string *utf8, std::string *error)
{
    if (!m_converter->iconv.Ready(error)) {
        return false;
    }
    iconv_t cd = m_converter->iconv.Get();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A GBK character is one or two bytes, its UTF-8 form at most three.
    std::string in = gbk;
    utf8->assign(gbk.size() * 3 + 4, '\0');
    char *inPtr = &in[0];
    size_t inLeft = in.size();
    char *outPtr = &(*utf8)[0];
    size_t outLeft = utf8->size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        *error = Unconvertible(gbk, gbk.size() - inLeft);
        utf8->clear();
        return false;
    }
    utf8->resize(utf8->size() - outLeft);
    return true;
}

namespace {

// Owns one converter for the whole text.
class GbkEncoder {
public:
    bool Ready(std::string *error) const { return m_iconv.Ready(error); }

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
        if (iconv(m_iconv.Get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            return false;
        }
        out->append(target, sizeof(target) - outLeft);
        return true;
    }

private:
    Iconv m_iconv{"GBK", "UTF-8"};
};

}  // namespace
}  // namespace ipdb

#endif

namespace ipdb {

GbkToUtf8::GbkToUtf8() : m_converter(std::make_unique<Converter>()) {}

GbkToUtf8::~GbkToUtf8() = default;

bool Utf8ToGbk(std::string *text, std::string *error, Unmappable *unmappable)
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
            if (unmappable == nullptr || !unmappable->replace) {
                *error = Unrepresentable(in, pos, codePoint, length);
                return false;
            }
            if (unmappable->replaced++ == 0) {
                unmappable->first = Unrepresentable(in, pos, codePoint, length);
            }
            out.push_back('?');
        }
        pos += length;
    }
    *text = std::move(out);
    return true;
}

}  // namespace ipdb
