// Database text to UTF-8, on any bytes: the result is terminated within its
// 1024-byte buffer, is valid UTF-8, converts back to exactly the beginning of
// the source, and stops only where it has to (an invalid or cut-off sequence,
// the end of the source, or a next character that would not fit), where
// the tools' check of a text says it stops at the latest. The
// whole-character cut used on script buffers never splits a character and
// keeps as much as fits.

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ip_reader.h"
#include "utf8_cut.h"

namespace {

const size_t RESULT_ROOM = 1023;  // bytes of text the result may hold

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
// Fills boundaries with the offset of every character start and the end.
KVO_FUZZ_CHECKER bool IsValidUtf8(const std::string &s, std::vector<size_t> *boundaries)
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
KVO_FUZZ_CHECKER bool Convert(iconv_t cd, const std::string &in, std::string *out)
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

// The cut is inline code: it is called here, outside the checking code, so
// that it keeps its coverage instrumentation.
void CutAtEveryRoom(const char *psz, size_t nLen, size_t nLastRoom, std::vector<size_t> *kept)
{
    kept->clear();
    for (size_t room = 0; room <= nLastRoom; ++room) {
        kept->push_back(kvo::Utf8WholePrefix(psz, nLen, room));
    }
}

// For each room the right answer is the last character boundary at or below
// it; b walks the boundaries along with the room.
KVO_FUZZ_CHECKER void CheckCut(const std::vector<size_t> &boundaries, const std::vector<size_t> &kept)
{
    size_t b = 0;
    for (size_t room = 0; room < kept.size(); ++room) {
        while (b + 1 < boundaries.size() && boundaries[b + 1] <= room) {
            ++b;
        }
        KVO_FUZZ_EXPECT(kept[room] == boundaries[b], "cut is not the longest whole-character prefix");
    }
}

KVO_FUZZ_CHECKER void CheckInput(const uint8_t *data, size_t size, const char *pszResult)
{
    // Kept between inputs so that their memory is reused.
    static std::string result;
    static std::string source;
    static std::string back;
    static std::string next;
    static std::string converted;
    static std::vector<size_t> boundaries;
    const char *pszIn = reinterpret_cast<const char *>(data);

    KVO_FUZZ_EXPECT(pszResult != NULL, "null result");
    size_t nResult = strnlen(pszResult, RESULT_ROOM + 1);
    KVO_FUZZ_EXPECT(nResult <= RESULT_ROOM, "result not terminated within 1024 bytes");
    result.assign(pszResult, nResult);

    KVO_FUZZ_EXPECT(IsValidUtf8(result, &boundaries), "result is not valid UTF-8");

    // What the conversion may look at: the text up to its first NUL byte,
    // and no more than 1023 bytes of it.
    source.assign(pszIn, std::min(strnlen(pszIn, size), RESULT_ROOM));
    KVO_FUZZ_EXPECT(Convert(g_toGbk, result, &back), "result does not convert back");
    KVO_FUZZ_EXPECT(source.compare(0, back.size(), back) == 0 && back.size() <= source.size(),
                    "result is not the conversion of the source's beginning");

    // The tools' judgement of the text is where this conversion stops.
    const size_t nAt = CIpReader::FindUnconvertible(source.data(), source.size());
    KVO_FUZZ_EXPECT(nAt <= source.size() && back.size() <= nAt, "conversion goes past where the check says it stops");
    KVO_FUZZ_EXPECT((nAt == source.size()) == Convert(g_fromGbk, source, &converted),
                    "check and a whole conversion disagree");

    // The next character, if the source has one that is whole and valid,
    // must be one that no longer fits.
    if (back.size() < source.size()) {
        next.clear();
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

    static std::vector<size_t> kept;
    CutAtEveryRoom(result.data(), result.size(), result.size() + 1, &kept);
    CheckCut(boundaries, kept);
}

// On bytes that are not UTF-8 the cut has nothing to keep whole, but it must
// stay inside the text and the room, and never end inside a sequence.
KVO_FUZZ_CHECKER void CheckRawCut(const uint8_t *data, size_t size, const std::vector<size_t> &kept)
{
    for (size_t room = 0; room < kept.size(); ++room) {
        KVO_FUZZ_EXPECT(kept[room] <= size && (kept[room] <= room || kept[room] == size), "cut of raw bytes");
        KVO_FUZZ_EXPECT(kept[room] == size || kept[room] == 0 || (data[kept[room]] & 0xC0) != 0x80,
                        "cut of raw bytes ends inside a sequence");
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
    static CIpReader finder;
    static std::vector<size_t> kept;
    const char *pszIn = reinterpret_cast<const char *>(data);
    CheckInput(data, size, finder.ANSIToUTF8(pszIn, size));
    CutAtEveryRoom(pszIn, size, std::min<size_t>(size, 64), &kept);
    CheckRawCut(data, size, kept);
    return 0;
}
