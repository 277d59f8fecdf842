// The pieces of ipdb that other tools reuse: the strict address form of the
// build input, and the structural check on files of any content.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extension.h"
#include "qqwry/builder.h"
#include "qqwry/byte_writer.h"
#include "qqwry/check.h"
#include "qqwry/tsv.h"
#include "test_support.h"

namespace {

TEST(QqwryTsv, ParseAddressAcceptsOnlyStrictDottedQuads)
{
    struct Case {
        const char *text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0.0.0.0", true, 0},
        {"1.2.3.4", true, 0x01020304},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"10.200.0.99", true, 0x0AC80063},
        {"256.0.0.0", false, 0},
        {"1.2.3.999", false, 0},
        {"1.2.3.1000", false, 0},
        {"01.2.3.4", false, 0},
        {"1.2.3.00", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4.", false, 0},
        {".1.2.3.4", false, 0},
        {"1..3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.-4", false, 0},
        {"16909060", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(qqwry::ParseAddress(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(qqwry::FormatAddress(value), c.text);
        } else {
            EXPECT_EQ(value, 0xDEADBEEFu) << c.text;
        }
    }
}

TEST(QqwryCheck, SoundDatabaseHasNoProblems)
{
    std::vector<qqwry::Record> records = {
        {0x01000000, 0x010000FF, "A", "B"}, {0x02000000, 0x02000000, "A", ""}, {0x03000000, 0xFFFFFFFF, "C", "B"}};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(qqwry::BuildDatabase(records, &bytes, &error)) << error;
    kvo_test::TempDir dir;
    kvo_test::WriteFile(dir.file("db"), bytes);
    CIpFinder reader;
    ASSERT_TRUE(reader.Open(dir.file("db").c_str()));
    EXPECT_EQ(qqwry::CheckDatabase(reader, bytes.size()), std::vector<std::string>());
}

// Random files whose header claims an index anywhere, as a fuzzer would
// make: the check ends, and its report stays short however many records
// are wrong.
TEST(QqwryCheck, RandomFilesGiveABoundedReport)
{
    std::mt19937 random(20261231);
    kvo_test::TempDir dir;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(random() % 4096);
        for (uint8_t &b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        if (bytes.size() >= 8 && round % 2 == 0) {
            // A plausible header, so that the walk over the records runs.
            uint32_t first = 8 + static_cast<uint32_t>(random() % 64);
            uint32_t last = static_cast<uint32_t>(bytes.size());
            qqwry::ByteWriter(&bytes).At(0).U32(first).U32(last);
        }
        kvo_test::WriteFile(dir.file("db"), bytes);
        CIpFinder reader;
        ASSERT_TRUE(reader.Open(dir.file("db").c_str()));
        std::vector<std::string> problems = qqwry::CheckDatabase(reader, bytes.size());
        EXPECT_FALSE(problems.empty()) << "round " << round;
        EXPECT_LE(problems.size(), 16u) << "round " << round;
    }
}

}  // namespace
