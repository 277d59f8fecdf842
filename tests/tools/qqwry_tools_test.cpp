// The pieces of ipdb that other tools reuse: the strict address form of the
// build input, and the full check of a database on files of any content.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "record_generator.h"
#include "damaged_files.h"
#include "ip_check.h"
#include "ip_reader.h"
#include "qqwry/builder.h"
#include "qqwry/tsv.h"
#include "qqwry/verify.h"
#include "test_support.h"

namespace {

TEST(QqwryTsv, ParseAddressAcceptsOnlyStrictDottedQuads)
{
    // zerosOk: the reading lookup uses, where leading zeros are what a
    // person may type and any number of them reads as the decimal meant;
    // everything else stays as strict as the build's.
    struct Case {
        const char *text;
        bool ok;
        uint32_t value;
        bool zerosOk;
    };
    const Case cases[] = {
        {"0.0.0.0", true, 0, true},
        {"1.2.3.4", true, 0x01020304, true},
        {"255.255.255.255", true, 0xFFFFFFFF, true},
        {"10.200.0.99", true, 0x0AC80063, true},
        {"256.0.0.0", false, 0, false},
        {"1.2.3.999", false, 0, false},
        {"1.2.3.1000", false, 0, false},
        {"01.2.3.4", false, 0x01020304, true},
        {"1.2.3.00", false, 0x01020300, true},
        {"192.000.002.0130", false, 0xC0000282, true},
        {"0000000000255.0.0.00", false, 0xFF000000, true},
        {"0256.1.1.1", false, 0, false},
        {"1.2.3.00000000000000000000256", false, 0, false},
        {"1.2.3", false, 0, false},
        {"1.2.3.4.5", false, 0, false},
        {"1.2.3.4.", false, 0, false},
        {".1.2.3.4", false, 0, false},
        {"1..3.4", false, 0, false},
        {"1.2.3.4 ", false, 0, false},
        {" 1.2.3.4", false, 0, false},
        {"1.2.3.-4", false, 0, false},
        {"16909060", false, 0, false},
        {"", false, 0, false},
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
        uint32_t loose = 0xDEADBEEF;
        EXPECT_EQ(qqwry::ParseAddress(c.text, &loose, qqwry::LeadingZeros::Allowed), c.zerosOk) << c.text;
        EXPECT_EQ(loose, c.zerosOk ? c.value : 0xDEADBEEFu) << c.text;
        // ipdb lookup takes this reading's value without asking the
        // extension's looser one, which must then agree.
        if (c.zerosOk) {
            const CIpReader extension;
            EXPECT_TRUE(extension.IsRightIpString(c.text)) << c.text;
            EXPECT_EQ(extension.IpString2IpValue(c.text), c.value) << c.text;
        }
    }
}

// A small database with every form of the format, and the offsets of its
// parts, for faults put exactly where a test wants them.
class VerifyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<qqwry::Record> records = {
            {0x01000000, 0x010000FF, "AA", "BB"},           // both texts in place
            {0x02000000, 0x020000FF, "AA", "CC"},           // country redirected (mode 2)
            {0x03000000, 0x030000FF, "AA", "BB"},           // the pair of record 1 (mode 1)
            {0x04000000, 0x040000FF, "DD", "BB"},           // location redirected
            {0x05000000, 0x050000FF, "\xD6\xD0", "\x01X"},  // GBK; a text that starts with a mode byte
            {0x06000000, 0xFFFFFFFF, "FF", "EE"},           // the last text before the index
        };
        std::string error;
        ASSERT_TRUE(qqwry::BuildDatabase(records, &good, &error)) << error;
        first = kvo_test::LeAt(good, 0, 4);
    }

    uint32_t Index(int record) const { return first + 7 * static_cast<uint32_t>(record - 1); }
    uint32_t Data(int record) const { return kvo_test::LeAt(good, Index(record) + 4, 3); }
    uint32_t Field(int record) const { return Data(record) + 4; }
    std::string Hex(uint32_t value) const
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
        return text;
    }
    std::string Record(int record) const
    {
        return "record " + std::to_string(record) + " (index offset " + Hex(Index(record)) + "): ";
    }
    std::string DataArea() const { return "(0x8 to " + Hex(first - 1) + ")"; }

    std::vector<uint8_t> good;
    uint32_t first = 0;
};

TEST_F(VerifyFixture, SoundDatabasesHaveNoProblems)
{
    qqwry::VerifyReport report = qqwry::VerifyDatabase(good, 10);
    EXPECT_TRUE(report.Sound());
    EXPECT_EQ(report.records, 6u);
    EXPECT_EQ(report.listed, std::vector<std::string>());
    EXPECT_EQ(good[Field(3)], 0x01);  // the fixture holds what it says
    EXPECT_EQ(good[Field(2)], 0x02);

    // A database shaped like a real one: half a million records in the
    // benchmark; here fewer, same proportions of sharing and texts.
    kvo_test::Shape shape;
    shape.nRecords = 20000;
    shape.nLocations = 2000;
    std::vector<uint8_t> generated;
    std::string error;
    ASSERT_TRUE(qqwry::BuildDatabase(kvo_test::GenerateRecords(shape), &generated, &error)) << error;
    report = qqwry::VerifyDatabase(generated, 10);
    EXPECT_TRUE(report.Sound()) << (report.listed.empty() ? report.headerFault : report.listed.front());
    EXPECT_EQ(report.records, 20000u);
}

TEST_F(VerifyFixture, EachFaultIsNamedWithItsRecordAndOffset)
{
    struct Patch {
        uint32_t at;
        uint32_t value;  // little-endian
        int width;
    };
    struct Case {
        const char *name;
        std::vector<Patch> patches;
        std::vector<std::string> problems;  // exactly these, in order
    };
    const uint32_t dataEnd = first - 1;
    const std::vector<Case> cases = {
        {"end below start", {{Data(3), 0x02FFFFFF, 4}},
         {Record(3) + "end address 2.255.255.255 is below its start address 3.0.0.0"}},
        {"end reaches the next start", {{Data(1), 0x02000000, 4}},
         {Record(1) + "end address 2.0.0.0 is not below the next record's start address 2.0.0.0"}},
        {"start out of order", {{Index(4), 0x02000000, 4}},
         {Record(3) + "end address 3.0.0.255 is not below the next record's start address 2.0.0.0",
          Record(4) + "start address 2.0.0.0 is not above the previous record's 3.0.0.0"}},
        {"data offset in the header", {{Index(2) + 4, 2, 3}},
         {Record(2) + "data offset 0x2 lies outside the data area " + DataArea()}},
        {"data offset in the index", {{Index(2) + 4, first, 3}},
         {Record(2) + "data offset " + Hex(first) + " lies outside the data area " + DataArea()}},
        {"record redirect into the index", {{Field(3) + 1, first + 3, 3}},
         {Record(3) + "record redirect at " + Hex(Field(3)) + " leads to " + Hex(first + 3) +
          ", outside the data area " + DataArea()}},
        {"record redirect to itself", {{Field(3) + 1, Field(3), 3}},
         {Record(3) + "record redirect at " + Hex(Field(3)) + " leads to " + Hex(Field(3)) +
          ", which redirects back to " + Hex(Field(3)) + ": a loop"}},
        {"record redirect to another", {{Field(2), 0x01, 1}, {Field(2) + 1, Field(3), 3}},
         {Record(2) + "record redirect at " + Hex(Field(2)) + " leads to " + Hex(Field(3)) +
          ", which redirects again to " + Hex(Field(1)) + ": a chain the format does not allow"}},
        {"country text offset at the top of 3 bytes", {{Field(2) + 1, 0xFFFFFF, 3}},
         {Record(2) + "country redirect at " + Hex(Field(2)) + " leads to 0xFFFFFF, outside the data area " +
          DataArea()}},
        {"location text offset in the header", {{Field(4) + 3 + 1, 4, 3}},
         {Record(4) + "location redirect at " + Hex(Field(4) + 3) + " leads to 0x4, outside the data area " +
          DataArea()}},
        {"no GBK lead byte", {{Field(4), 0xFF, 1}},
         {Record(4) + "country text at " + Hex(Field(4)) + " does not convert from GBK to UTF-8 (byte 0xFF at " + Hex(Field(4)) + ")"}},
        {"GBK lead byte without its trail", {{Field(5) + 1, '0', 1}},
         {Record(5) + "country text at " + Hex(Field(5)) + " does not convert from GBK to UTF-8 (byte 0xD6 at " + Hex(Field(5)) + ")"}},
        {"last text runs into the index", {{dataEnd, 'X', 1}},
         {Record(6) + "location text at " + Hex(dataEnd - 2) + " runs past the data area into the index at " +
          Hex(first)}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = good;
        for (const Patch &patch : c.patches) {
            kvo_test::PutLe(&bytes, patch.at, patch.value, patch.width);
        }
        const qqwry::VerifyReport report = qqwry::VerifyDatabase(bytes, 10);
        EXPECT_EQ(report.headerFault, "") << c.name;
        EXPECT_EQ(report.listed, c.problems) << c.name;
        EXPECT_EQ(report.problems, c.problems.size()) << c.name;
        EXPECT_FALSE(report.Sound()) << c.name;
    }
}

TEST_F(VerifyFixture, ATextSharedByRecordsIsReportedForEachAndTheListIsCut)
{
    std::vector<uint8_t> bytes = good;
    bytes[Field(1)] = 0xFF;  // "AA", the country text of records 1 to 3
    qqwry::VerifyReport report = qqwry::VerifyDatabase(bytes, 2);
    EXPECT_EQ(report.problems, 3u);
    EXPECT_EQ(report.damagedRecords, 3u);
    ASSERT_EQ(report.listed.size(), 2u);
    EXPECT_EQ(report.listed[0].rfind(Record(1), 0), 0u) << report.listed[0];
    EXPECT_EQ(report.listed[1].rfind(Record(2), 0), 0u) << report.listed[1];

    // One record alone, as a lookup checks the record of its answer.
    EXPECT_EQ(qqwry::CheckRecord(bytes, Index(3)),
              std::vector<std::string>{Record(3) + "country text at " + Hex(Field(1)) + " does not convert from GBK to UTF-8 (byte 0xFF at " +
                                       Hex(Field(1)) + ")"});
    EXPECT_EQ(qqwry::CheckRecord(bytes, Index(4)), std::vector<std::string>());
    EXPECT_EQ(qqwry::CheckRecord(bytes, Index(3) + 1), std::vector<std::string>());
}

TEST_F(VerifyFixture, AHeaderFaultIsWordedAsTheLoadCheckWordsIt)
{
    for (size_t length : {size_t(0), size_t(7), size_t(first), good.size() - 1}) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        char fault[IP_CHECK_FAULT_LENGTH];
        ASSERT_FALSE(CheckIpDataHeader(cut.data(), std::min<size_t>(length, 8), length, fault, sizeof(fault)));
        const qqwry::VerifyReport report = qqwry::VerifyDatabase(cut, 10);
        EXPECT_EQ(report.headerFault, fault) << length;
        EXPECT_EQ(report.records, 0u);
        EXPECT_FALSE(report.Sound());
    }
}

// Random files whose header names an index inside the file, as a fuzzer
// would make: the walk ends, and its list stays as short as asked however
// many records are wrong.
TEST(QqwryVerify, RandomFilesGiveABoundedReport)
{
    std::mt19937 random(20261231);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(128 + random() % 4096);
        for (uint8_t &b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        const uint32_t first = 8 + static_cast<uint32_t>(random() % 64);
        const uint32_t last = first + 7 * static_cast<uint32_t>(random() % ((bytes.size() - first - 7) / 7 + 1));
        kvo_test::PutLe(&bytes, 0, first, 4);
        kvo_test::PutLe(&bytes, 4, last, 4);
        const qqwry::VerifyReport report = qqwry::VerifyDatabase(bytes, 16);
        EXPECT_EQ(report.headerFault, "") << "round " << round;
        EXPECT_EQ(report.records, (last - first) / 7 + 1) << "round " << round;
        EXPECT_FALSE(report.Sound()) << "round " << round;
        EXPECT_LE(report.listed.size(), 16u) << "round " << round;
        EXPECT_LE(report.listed.size(), report.problems) << "round " << round;
    }
}

}  // namespace
