// Database text to UTF-8, on any bytes: the result is terminated within its
// 1024-byte buffer, is valid UTF-8, converts back to exactly the beginning of
// the source, and stops only where it has to (an invalid or cut-off sequence,
// the end of the source, or a next character that would not fit). The
// whole-character cut used on script buffers never splits a character and
// keeps as much as fits.

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "extension.h"
#include "fuzz_support.h"
#include "utf8_cut.h"

namespace {

const size_t RESULT_ROOM = 1023;  // bytes of text the result may hold

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
// Fills boundaries with the offset of every character start and the end.
bool IsValidUtf8(const std::string &s, std::vector<size_t> *boundaries)
{
    boundaries->clear();
    size_t i = 0;
    while (i < s.size()) {
        boundaries->push_back(i);
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c < 0x80) {
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + len > s.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            unsigned char tlo = k == 1 ? lo : 0x80;
            unsigned char thi = k == 1 ? hi : 0xBF;
            if (t < tlo || t > thi) {
                return false;
            }
        }
        i += len;
    }
    boundaries->push_back(s.size());
    return true;
}

// One whole conversion through a converter of our own; false unless every
// byte converted.
bool Convert(iconv_t cd, const std::string &in, std::string *out)
{
    iconv(cd, NULL, NULL, NULL, NULL);
    out->assign(in.size() * 4 + 16, '\0');
    char *pIn = const_cast<char *>(in.data());
    size_t nIn = in.size();
    char *pOut = &(*out)[0];
    size_t nOut = out->size();
    size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
    out->resize(out->size() - nOut);
    return r != static_cast<size_t>(-1) && nIn == 0;
}

iconv_t g_toGbk;
iconv_t g_fromGbk;

void CheckCut(const std::string &text, const std::vector<size_t> &boundaries)
{
    // For each room the right answer is the last character boundary at or
    // below it; b walks the boundaries along with the room.
    size_t b = 0;
    for (size_t room = 0; room <= text.size() + 1; ++room) {
        while (b + 1 < boundaries.size() && boundaries[b + 1] <= room) {
            ++b;
        }
        size_t kept = kvo::Utf8WholePrefix(text.data(), text.size(), room);
        KVO_FUZZ_EXPECT(kept == boundaries[b], "cut is not the longest whole-character prefix");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_toGbk = iconv_open("GBK", "UTF-8");
    g_fromGbk = iconv_open("UTF-8", "GBK");
    KVO_FUZZ_EXPECT(g_toGbk != reinterpret_cast<iconv_t>(-1) && g_fromGbk != reinterpret_cast<iconv_t>(-1),
                    "the C library knows GBK");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CIpFinder finder;
    const char *pszIn = reinterpret_cast<const char *>(data);
    const char *pszResult = finder.ANSIToUTF8(pszIn, size);
    KVO_FUZZ_EXPECT(pszResult != NULL, "null result");
    size_t nResult = strnlen(pszResult, RESULT_ROOM + 1);
    KVO_FUZZ_EXPECT(nResult <= RESULT_ROOM, "result not terminated within 1024 bytes");
    std::string result(pszResult, nResult);

    std::vector<size_t> boundaries;
    KVO_FUZZ_EXPECT(IsValidUtf8(result, &boundaries), "result is not valid UTF-8");

    // What the conversion may look at: the text up to its first NUL byte,
    // and no more than 1023 bytes of it.
    std::string source(pszIn, strnlen(pszIn, size));
    if (source.size() > RESULT_ROOM) {
        source.resize(RESULT_ROOM);
    }
    std::string back;
    KVO_FUZZ_EXPECT(Convert(g_toGbk, result, &back), "result does not convert back");
    KVO_FUZZ_EXPECT(source.compare(0, back.size(), back) == 0 && back.size() <= source.size(),
                    "result is not the conversion of the source's beginning");

    // The next character, if the source has one that is whole and valid,
    // must be one that no longer fits.
    if (back.size() < source.size()) {
        std::string next;
        std::string converted;
        for (size_t len = 1; len <= 2 && back.size() + len <= source.size(); ++len) {
            if (Convert(g_fromGbk, source.substr(back.size(), len), &converted)) {
                next = converted;
                break;
            }
        }
        if (!next.empty()) {
            KVO_FUZZ_EXPECT(result.size() + next.size() > RESULT_ROOM, "conversion stopped before a character that fits");
        }
    }

    CheckCut(result, boundaries);

    // On bytes that are not UTF-8 the cut has nothing to keep whole, but it
    // must stay inside the text and the room.
    const size_t rooms[] = {0, 1, size / 2, size > 0 ? size - 1 : 0, size};
    for (size_t room : rooms) {
        size_t kept = kvo::Utf8WholePrefix(pszIn, size, room);
        KVO_FUZZ_EXPECT(kept <= size && (kept <= room || kept == size), "cut of raw bytes");
        KVO_FUZZ_EXPECT(kept == size || kept == 0 || (data[kept] & 0xC0) != 0x80, "cut of raw bytes ends mid-sequence");
    }
    return 0;
}
