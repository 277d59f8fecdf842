// The Windows half of the conversion: code page 936 through UTF-16, with a
// refusal instead of a cut when the UTF-8 form exceeds 1023 bytes. Runs
// under wine in CI; the Linux half has its own tests.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "ip_reader.h"

namespace {

// Three UTF-8 bytes each; 中 in GBK and its UTF-8 form.
const std::string kZhongGbk = "\xD6\xD0";
const std::string kZhongUtf8 = "\xE4\xB8\xAD";

std::string Repeat(const std::string &s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Null when the conversion refused the text.
const char *Convert(const std::string &s)
{
    static CIpReader finder;
    return finder.ANSIToUTF8(s.data(), s.size());
}

bool IsValidUtf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

struct ExactCase {
    const char *name;
    std::string source;
    std::string expected;
};

TEST(WindowsAnsiToUtf8, ConvertsFromCodePage936)
{
    const ExactCase cases[] = {
        {"empty", "", ""},
        {"ascii", "Hello, 1.2.3.4 ~!", "Hello, 1.2.3.4 ~!"},
        {"gb2312 zhongguo", "\xD6\xD0\xB9\xFA", "\xE4\xB8\xAD\xE5\x9B\xBD"},
        // Outside GB2312: only a GBK reading (code page 936) knows these, the
        // system's ANSI code page on a Western server would not.
        {"gbk-only tochi", "\x96\xD0", "\xE6\xA0\x83"},
        {"gbk-only lead 0x81", "\x81\x40", "\xE4\xB8\x82"},
        {"mixed", "A\xD6\xD0" "B\x96\xD0" "C", "A\xE4\xB8\xAD" "B\xE6\xA0\x83" "C"},
        // 341 characters of three UTF-8 bytes: exactly 1023 bytes, the most
        // the result may hold.
        {"1023 bytes of chinese", Repeat(kZhongGbk, 341), Repeat(kZhongUtf8, 341)},
        {"1023 bytes of ascii", std::string(1023, 'x'), std::string(1023, 'x')},
    };
    for (const ExactCase &c : cases) {
        SCOPED_TRACE(c.name);
        const char *psz = Convert(c.source);
        ASSERT_NE(psz, nullptr);
        EXPECT_EQ(std::string(psz), c.expected);
    }
}

TEST(WindowsAnsiToUtf8, RefusesAUtf8FormOf1024BytesOrMore)
{
    const struct {
        const char *name;
        std::string source;
    } cases[] = {
        {"1024 bytes of ascii", std::string(1024, 'x')},
        {"1024 bytes: 341 chinese and one ascii", Repeat(kZhongGbk, 341) + "x"},
        {"1026 bytes: 342 chinese", Repeat(kZhongGbk, 342)},
        // More UTF-16 units than the wide buffer holds.
        {"1025 units", std::string(1025, 'x')},
        {"far too long", std::string(70000, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(c.source), nullptr);
    }
}

TEST(WindowsAnsiToUtf8, ConvertsOnlyTheGivenBytes)
{
    static CIpReader finder;
    const char *psz = finder.ANSIToUTF8("\xD6\xD0\xB9\xFA", 2);
    ASSERT_NE(psz, nullptr);
    EXPECT_STREQ(psz, "\xE4\xB8\xAD");
    psz = finder.ANSIToUTF8("abc", 0);
    ASSERT_NE(psz, nullptr);
    EXPECT_STREQ(psz, "");
}

// Flags 0: what code page 936 cannot map is replaced, and the conversion
// goes on past it, unlike the Linux build's stop.
TEST(WindowsAnsiToUtf8, ReplacesInvalidBytesAndGoesOn)
{
    const struct {
        const char *name;
        std::string bad;
        std::string after;  // what must still come out after the bad bytes
    } cases[] = {
        {"byte 0xFF", "\xFF", "B\xD6\xD0"},
        {"lead byte before a control character", "\x81\x09", "B"},
        {"lead byte at the end of the text", "\x81", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *psz = Convert("A" + c.bad + c.after);
        ASSERT_NE(psz, nullptr);
        const std::string out(psz);
        EXPECT_TRUE(IsValidUtf8(out)) << out;
        ASSERT_GE(out.size(), 2u) << "nothing stands for the invalid bytes";
        EXPECT_EQ(out.front(), 'A');
        const std::string strAfter = c.after.empty() ? "" : Convert(c.after);
        ASSERT_GE(out.size(), strAfter.size());
        EXPECT_EQ(out.substr(out.size() - strAfter.size()), strAfter)
            << "the conversion stopped at the invalid bytes";
    }
}

TEST(WindowsAnsiToUtf8, EveryCallReusesOneBuffer)
{
    static CIpReader finder;
    const char *pszFirst = finder.ANSIToUTF8("\xD6\xD0", 2);
    ASSERT_NE(pszFirst, nullptr);
    std::string strFirst(pszFirst);
    const char *pszSecond = finder.ANSIToUTF8("ab", 2);
    EXPECT_EQ(pszFirst, pszSecond);
    EXPECT_EQ(strFirst, kZhongUtf8);
    // A shorter text after a longer one is terminated, not padded with the
    // rest of the previous result.
    EXPECT_STREQ(pszFirst, "ab");
}

}  // namespace

#endif
