// Dotted text: which texts are accepted, what they convert to, the text
// written for a value, and the lookups keyed by text.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qqwry/builder.h"
#include "db_image.h"
#include "ip_reader.h"
#include "byte_string_std.h"

namespace {

struct TextCase {
    const char *name;
    const char *text;  // may be null
    bool accepted;
    uint32_t value;
    const char *why = nullptr;  // how the refusal begins
};

// The refusals, each naming the rule it breaks.
const char SHORT[] = "it has fewer than 7 characters; ";
const char CHARACTER[] = "it holds a character other than a digit or a dot; ";
const char DOTS[] = "it has two dots side by side; ";
// Closes each of the three refusals above. The test compares the joined text whole, so a changed
// word here or in the reader fails every refused row.
const char RULE[] = "an address is at least 7 characters of digits and dots, no two dots side by side, such as 192.168.0.1";

const TextCase kTextCases[] = {
    {"Null", nullptr, false, 0, SHORT},
    {"FiveCharacters", "1.2.3", false, 0, SHORT},
    {"SixDigits", "123456", false, 0, SHORT},
    {"AllZero", "0.0.0.0", true, 0},
    {"Plain", "1.2.3.4", true, 0x01020304u},
    {"LeadingZerosAreDecimal", "192.168.001.010", true, 0xC0A8010Au},
    {"AllOnes", "255.255.255.255", true, 0xFFFFFFFFu},
    {"ComponentAbove255Carries", "1.2.3.300", true, 0x0102042Cu},
    {"AllComponentsAbove255", "999.999.999.999", true, 0xEAEAEAE7u},
    {"FiveComponents", "1.2.3.4.5", true, 0x02030405u},
    {"ThreeComponentsFillLowBytes", "10.20.30", true, 0x000A141Eu},
    {"OneDecimalNumber", "16909060", true, 0x01020304u},
    {"SevenDigits", "1234567", true, 1234567u},
    {"DecimalNumberSaturates", "99999999999", true, 0xFFFFFFFFu},
    {"SaturatedComponentWraps", "1.2.3.99999999999", true, 0x010202FFu},
    {"LeadingDot", ".1.2.3.4", true, 0x01020304u},
    {"TrailingDot", "1.2.3.4.", true, 0x02030400u},
    {"DotsAtBothEnds", ".1.2.3.", true, 0x01020300u},
    {"TwoDots", "1..2.3.4", false, 0, DOTS},
    {"TwoLeadingDots", "..1.2.3", false, 0, DOTS},
    {"TwoTrailingDots", "1.2.3.4..", false, 0, DOTS},
    {"TrailingBlank", "1.2.3.4 ", false, 0, CHARACTER},
    {"LeadingBlank", " 1.2.3.4", false, 0, CHARACTER},
    {"TrailingNewline", "1.2.3.4\n", false, 0, CHARACTER},
    {"Letter", "1.2.3.a", false, 0, CHARACTER},
    {"HexPrefix", "0x1.2.3.4", false, 0, CHARACTER},
    {"Plus", "+1.2.3.4", false, 0, CHARACTER},
    {"Minus", "-1.2.3.4", false, 0, CHARACTER},
    // Bytes of 0x80 and above are negative as plain char on x86.
    {"HighBytes", "1.2.3.\xB9\xFA", false, 0, CHARACTER},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class DottedTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(DottedTextTest, AcceptanceAndValue)
{
    const TextCase &c = GetParam();
    CIpReader finder;
    EXPECT_EQ(finder.IsRightIpString(c.text), c.accepted);
    EXPECT_EQ(finder.IpString2IpValue(c.text), c.value) << std::hex << "0x" << c.value;
    // strlen may not be given null, so a null text goes in with length 0 and is refused as too
    // short.
    const char *why = CIpReader::IpTextRefusal(c.text, c.text != nullptr ? std::strlen(c.text) : 0);
    if (c.accepted) {
        EXPECT_EQ(why, nullptr) << why;
    } else {
        // Stops here on null, because building a std::string from a null pointer is undefined.
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(std::string(why), std::string(c.why) + RULE);
    }
}

// A text is read with its length: a NUL byte in it is a character that no
// address holds, not its end.
TEST(IpTextRefusal, ANulByteIsACharacterOfTheText)
{
    const std::string text("1.2.3.4\0x", 9);
    const char *why = CIpReader::IpTextRefusal(text.data(), text.size());
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why), std::string(CHARACTER) + RULE);
    // The same bytes with length 7 stop just before the NUL, so the text is accepted.
    EXPECT_EQ(CIpReader::IpTextRefusal(text.data(), 7), nullptr);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, DottedTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase> &info) { return info.param.name; });

TEST(IpValue2IpString, WritesAtMostTheBufferSize)
{
    CIpReader finder;
    const uint32_t ip = 0xC0A80001u;  // 192.168.0.1

    struct Case {
        int size;
        const char *text;
    };
    // The text has 11 characters, so 12 bytes are the least that hold it with its terminator. With
    // 11 the last digit is dropped, and with 1 only the terminator fits.
    for (const Case &c : {Case{16, "192.168.0.1"}, Case{12, "192.168.0.1"}, Case{11, "192.168.0."},
                          Case{8, "192.168"}, Case{1, ""}}) {
        // Larger than any size passed, so that buffer[c.size] is a valid byte that still holds 'x'
        // unless the call overran.
        std::vector<char> buffer(32, 'x');
        finder.IpValue2IpString(ip, buffer.data(), c.size);
        EXPECT_STREQ(buffer.data(), c.text) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past a buffer of " << c.size;
    }

    // The longest text, 15 characters, fills these 16 bytes exactly with its terminator.
    char widest[16];
    finder.IpValue2IpString(0xFFFFFFFFu, widest, sizeof(widest));
    EXPECT_STREQ(widest, "255.255.255.255");
    finder.IpValue2IpString(0, widest, sizeof(widest));
    EXPECT_STREQ(widest, "0.0.0.0");
}

// Every value a part can take, in every place: one, two and three digits,
// zeros inside a number.
TEST(IpValue2IpString, EveryPartValue)
{
    CIpReader finder;
    for (uint32_t part = 0; part < 256; ++part) {
        const std::string text = std::to_string(part);
        const std::string expected = text + "." + std::to_string(255 - part) + "." + text + "." + text;
        char buffer[16];
        finder.IpValue2IpString(part << 24 | (255 - part) << 16 | part << 8 | part, buffer, sizeof(buffer));
        EXPECT_EQ(std::string(buffer), expected);
    }
}

TEST(IpValue2IpString, LastByteOfTheBufferIsAlwaysZero)
{
    CIpReader finder;
    std::vector<char> buffer(255, 'x');
    finder.IpValue2IpString(0xC0A80001u, buffer.data(), 255);
    EXPECT_STREQ(buffer.data(), "192.168.0.1");
    // The byte at size - 1 is zeroed even though the text already ended at index 11.
    EXPECT_EQ(buffer[254], '\0');
    // Between the text's terminator and the last byte nothing is written.
    EXPECT_EQ(buffer[12], 'x');
    EXPECT_EQ(buffer[253], 'x');
}

TEST(IpValue2IpString, NoRoomOrNoBufferDoesNothing)
{
    CIpReader finder;
    for (int size : {0, -1, -255}) {
        char buffer[4] = {'x', 'x', 'x', 'x'};
        // Passing buffer + 1 leaves a byte in front, so a write at index size - 1 for size 0 would
        // be seen.
        finder.IpValue2IpString(0x01020304u, buffer + 1, size);
        EXPECT_EQ(std::string(buffer, 4), "xxxx") << "size " << size;
    }
    finder.IpValue2IpString(0x01020304u, nullptr, 16);
}

// ---------------------------------------------------------------------------
// Lookups keyed by text

class TextLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(qqwry::BuildDatabase({{0x01000000u, 0x01FFFFFFu, "one", "a"},
                                          {0x02000000u, 0x02FFFFFFu, "two", "b"},
                                          {0x03000000u, 0xFFFFFFFFu, "three", "c"}},
                                         &bytes, &error))
            << error;
        m_db = std::make_unique<kvo_test::OpenedDb>(bytes);
        ASSERT_TRUE(m_db->opened());
        // The header's first four bytes hold the offset of the first index record; records follow
        // every 7 bytes, so the three lie at m_first, m_first + 7 and m_first + 14.
        m_first = m_db->finder().GetValue4(0);
    }

    CIpReader &finder() { return m_db->finder(); }

    std::unique_ptr<kvo_test::OpenedDb> m_db;
    uint32_t m_first = 0;
};

TEST_F(TextLookupTest, AcceptedTextLooksUpItsValue)
{
    CByteString country;
    CByteString location;
    finder().GetAddressByIp("2.0.0.1", country, location);
    EXPECT_EQ(country, "two");
    EXPECT_EQ(location, "b");
    // The loose forms convert first: 1.255.255.256 is 2.0.0.0.
    finder().GetAddressByIp("1.255.255.256", country, location);
    // The last part, 256, carries: 0x01FFFF00 + 0x100 = 0x02000000, the first address of "two".
    EXPECT_EQ(country, "two");
    finder().GetAddressByIp("3.0.0.0", country, location);
    EXPECT_EQ(country, "three");

    // Bounds of 0, 0 search the whole index.
    EXPECT_EQ(finder().SearchIp("2.0.0.1", 0, 0), m_first + 7);
    EXPECT_EQ(finder().SearchIp("255.255.255.255", 0, 0), m_first + 14);
    // The bounds pass through to the search.
    EXPECT_EQ(finder().SearchIp("255.255.255.255", m_first, m_first + 14), m_first + 7);
    // With explicit bounds the end record is not itself an answer: the address belongs to the
    // record at m_first + 14, yet the search above stops at m_first + 7. Equal bounds give back
    // the start.
    EXPECT_EQ(finder().SearchIp("255.255.255.255", m_first, m_first), m_first);
}

TEST_F(TextLookupTest, RejectedTextFindsNothingAndLeavesTheStrings)
{
    // The cast lets the list deduce one element type, const char *, from nullptr and the literals.
    for (const char *text : {static_cast<const char *>(nullptr), "", "1.2.3", "1..2.3.4", "2.0.0.1 ", "abc.def"}) {
        // Set anew for each text, so that a refused lookup that cleared or overwrote them would
        // show.
        CByteString country = ToByteString("old country");
        CByteString location = ToByteString("old location");
        finder().GetAddressByIp(text, country, location);
        EXPECT_EQ(country, "old country") << (text ? text : "(null)");
        EXPECT_EQ(location, "old location");
        // 0 can't be mistaken for a record's offset, as the header lies there.
        EXPECT_EQ(finder().SearchIp(text, 0, 0), 0u);
    }
}

}  // namespace
