// Database text (GBK) to UTF-8: the conversion itself, the limits of the
// one static result buffer, and where the conversion stops.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ip_reader.h"
#include "judged_texts.h"

namespace {

const std::string kZhongGbk = "\xD6\xD0";        // 中
const std::string kZhongUtf8 = "\xE4\xB8\xAD";   // 中
const std::string kGuoGbk = "\xB9\xFA";          // 国
const std::string kGuoUtf8 = "\xE5\x9B\xBD";     // 国
// 日本栃木县: 栃 (0x96 0xD0) lies outside GB2312, so a GB2312 converter
// stops after 日本.
const std::string kTochigiGbk = "\xC8\xD5\xB1\xBE\x96\xD0\xC4\xBE\xCF\xD8";
const std::string kTochigiUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE6\xA0\x83\xE6\x9C\xA8\xE5\x8E\xBF";

std::string Repeat(const std::string &unit, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += unit;
    }
    return s;
}

struct Utf8Case {
    std::string name;
    std::string source;
    size_t size;  // bytes of source to convert
    std::string expected;
};

Utf8Case Whole(std::string name, std::string source, std::string expected)
{
    size_t size = source.size();
    return {std::move(name), std::move(source), size, std::move(expected)};
}

std::vector<Utf8Case> Cases()
{
    // Where both halves agree; the Windows half's own limits (a refusal
    // instead of a cut, replacement characters) are in windows_utf8_test.cpp.
    std::vector<Utf8Case> cases = {
        {"SizeZero", "", 0, ""},
        {"SizeZeroOfAText", "abc", 0, ""},
        {"OnlyTheGivenBytes", "abcdef", 3, "abc"},
        Whole("AsciiUnchanged", "Beijing, 10.0.0.1 - ok!\t~", "Beijing, 10.0.0.1 - ok!\t~"),
        Whole("TwoChineseCharacters", kZhongGbk + kGuoGbk, kZhongUtf8 + kGuoUtf8),
        Whole("GbkOnlyCharacterInTheMiddle", kTochigiGbk, kTochigiUtf8),
        Whole("GbkOnlyCharacter8140", "a\x81\x40z", "a\xE4\xB8\x82z"),
        // 341 three-byte characters fill the 1023 bytes of room exactly.
        Whole("341CharactersFitWhole", Repeat(kZhongGbk, 341), Repeat(kZhongUtf8, 341)),
    };
#if !defined(_WIN32)
    // The iconv half stops where the Windows half would substitute or refuse.
    const std::vector<Utf8Case> linuxOnly = {
        // Bytes that are not GBK end the text there.
        Whole("StopsAtAnInvalidLeadByte", "AB\xFF" "CD", "AB"),
        Whole("StopsAtAnInvalidTrailByte", "AB\x81\x7F" "CD", "AB"),
        Whole("StopsAtALeadByteWithoutTrailByte", "AB\xD6", "AB"),
        {"StopsAtANulByte", std::string("ab\0cd", 5), 5, "ab"},
        // 1023 bytes of room: the 342nd three-byte character does not fit.
        Whole("342CharactersKeep341", Repeat(kZhongGbk, 342), Repeat(kZhongUtf8, 341)),
        Whole("AsciiAnd341CharactersKeep340", "A" + Repeat(kZhongGbk, 341), "A" + Repeat(kZhongUtf8, 340)),
        // Only the first 1023 source bytes are read; a character cut there
        // by its second byte is dropped whole.
        Whole("LongAsciiSourceCutTo1023", std::string(2000, 'a'), std::string(1023, 'a')),
        Whole("LeadByteAt1023rdDropped", std::string(1022, 'a') + kZhongGbk + "bbb", std::string(1022, 'a')),
    };
    cases.insert(cases.end(), linuxOnly.begin(), linuxOnly.end());
#endif
    return cases;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Utf8Case &c, std::ostream *os)
{
    *os << c.name;
}

class AnsiToUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(AnsiToUtf8Test, Converts)
{
    const Utf8Case &c = GetParam();
    CIpReader finder;
    const char *result = finder.ANSIToUTF8(c.source.data(), c.size);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AnsiToUtf8Test, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Utf8Case> &info) { return info.param.name; });

// What the full check and the tools take for GBK is where this conversion
// loses text.
TEST(AnsiToUtf8, FindUnconvertibleIsWhereTheConversionLosesText)
{
    for (const kvo_test::JudgedText &c : kvo_test::JudgedTexts()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CIpReader::FindUnconvertible(c.gbk.data(), c.gbk.size()), c.at);
        CIpReader finder;
        const char *utf8 = finder.ANSIToUTF8(c.gbk.data(), c.gbk.size());
        ASSERT_NE(utf8, nullptr);
#if defined(_WIN32)
        // Windows puts a stand-in where the text is lost, and goes on.
        if (c.at < c.gbk.size()) {
            EXPECT_EQ(std::string(utf8).compare(0, c.utf8.size(), c.utf8), 0) << utf8;
            EXPECT_GT(std::string(utf8).size(), c.utf8.size()) << utf8;
            continue;
        }
#endif
        // Linux's stops there.
        EXPECT_EQ(std::string(utf8), c.utf8);
    }
}

TEST(AnsiToUtf8, EveryCallReturnsTheSameBufferWithTheLatestText)
{
    CIpReader finder;
    const std::string longText = Repeat(kZhongGbk, 300);
    const char *first = finder.ANSIToUTF8(longText.data(), longText.size());
    ASSERT_NE(first, nullptr);
    const char *second = finder.ANSIToUTF8("xy", 2);
    EXPECT_EQ(first, second);
    // Nothing of the longer text before it is left after the terminator's
    // place, since callers read up to the terminator.
    EXPECT_EQ(std::string(first), "xy");
}

}  // namespace
