// The cut of a UTF-8 text to a script buffer's room at a character boundary.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "utf8_cut.h"

namespace {

struct CutCase {
    const char *name;
    std::string text;
    size_t room;
    size_t expected;
};

// 中 is three bytes, é two, 😀 four.
const CutCase kCases[] = {
    {"FitsWithRoomToSpare", "ab\xE4\xB8\xAD", 10, 5},
    {"FitsExactly", "ab\xE4\xB8\xAD", 5, 5},
    {"CutAtABoundary", "\xE4\xB8\xAD\xE5\x9B\xBD", 3, 3},
    {"CutAfterTheFirstByteOfACharacter", "\xE4\xB8\xAD\xE5\x9B\xBD", 4, 3},
    {"CutAfterTheSecondByteOfACharacter", "\xE4\xB8\xAD\xE5\x9B\xBD", 5, 3},
    {"CutInsideTheOnlyCharacter", "\xE4\xB8\xAD", 2, 0},
    {"CutInsideATwoByteCharacter", "a\xC3\xA9", 2, 1},
    {"CutInsideAFourByteCharacter", "a\xF0\x9F\x98\x80z", 4, 1},
    {"AsciiCutAnywhere", "abcdef", 4, 4},
    {"NoRoom", "\xE4\xB8\xAD", 0, 0},
    {"NoRoomForAscii", "abc", 0, 0},
    {"EmptyText", "", 0, 0},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CutCase &c, std::ostream *os)
{
    *os << c.name;
}

class Utf8WholePrefixTest : public testing::TestWithParam<CutCase> {};

TEST_P(Utf8WholePrefixTest, KeepsWholeCharacters)
{
    const CutCase &c = GetParam();
    EXPECT_EQ(kvo::Utf8WholePrefix(c.text.data(), c.text.size(), c.room), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8WholePrefixTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CutCase> &info) { return info.param.name; });

}  // namespace
