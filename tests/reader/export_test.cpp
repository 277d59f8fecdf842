// The range export: the line format, the bounds by offset and by address,
// and the failures that must leave the file system as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db_image.h"
#include "ip_reader.h"
#include "qqwry/builder.h"
#include "test_support.h"

namespace {

using kvo_test::DbImage;
using kvo_test::OpenedDb;

std::string Dotted(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

std::string Lines(const std::vector<qqwry::Record> &records, size_t from, size_t to)
{
    std::string text;
    for (size_t i = from; i < to; ++i) {
        const qqwry::Record &r = records[i];
        text += Dotted(r.start) + "\t" + Dotted(r.end) + "\t" + r.country + "\t" + r.location + "\n";
    }
    return text;
}

TEST(Export, LineFormatExample)
{
    DbImage image;
    image.Header(0x20, 0x20).U32(8, 0x010000FFu).Text(12, "AB").Text(15, "").IndexRecord(0x20, 0x01000000u, 8);
    OpenedDb db(image);
    ASSERT_TRUE(db.opened());
    const std::string out = db.scratch("out.tsv");
    EXPECT_EQ(db.finder().OutputData(out.c_str(), 0, 0), 1u);
    const std::string text = kvo_test::ReadFile(out);
    EXPECT_EQ(text, "1.0.0.0\t1.0.0.255\tAB\t\n");
    EXPECT_EQ(text.size(), 22u);
}

// The one line formatter the export and ipdb share: addresses of every
// width, texts passed through as the caller holds them (here UTF-8, and a
// tab), nothing added or left out.
TEST(Export, LineOfARecord)
{
    struct Case {
        IndexRecord record;
        std::string country;
        std::string location;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}, "\xE4\xB8\xAD\xE5\x9B\xBD", "a\tb",
         "255.255.255.255\t255.255.255.255\t\xE4\xB8\xAD\xE5\x9B\xBD\ta\tb\n"},
        {{0, 0x0A000001u, 0x1234}, "", "", "0.0.0.0\t10.0.0.1\t\t\n"},
    };
    CIpReader reader;  // the line needs no file
    for (const Case &c : cases) {
        std::string line;
        reader.WriteExportLine(
            c.record, c.country.data(), c.country.size(), c.location.data(), c.location.size(),
            [](void *to, const char *bytes, size_t count) { static_cast<std::string *>(to)->append(bytes, count); },
            &line);
        EXPECT_EQ(line, c.line);
    }
}

// Shared texts, so the export walks every redirect form; texts are written
// unchanged, tab and line feed bytes included.
const std::vector<qqwry::Record> kRecords = {
    {0x01000000u, 0x010000FFu, "CN", "BJ"},
    {0x02000000u, 0x020000FFu, "CN", "SH"},
    {0x03000000u, 0x030000FFu, "CN", "BJ"},
    {0x04000000u, 0x04FFFFFFu, "US", "a\tb\nc"},
    {0xC8000000u, 0xFFFFFFFFu, "\xD6\xD0\xB9\xFA", "SH"},
};

class ExportTest : public testing::Test {
protected:
    void Open(const std::vector<qqwry::Record> &records)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(qqwry::BuildDatabase(records, &bytes, &error)) << error;
        m_db = std::make_unique<OpenedDb>(bytes);
        ASSERT_TRUE(m_db->opened());
        m_first = m_db->finder().GetValue4(0);
        m_last = m_db->finder().GetValue4(4);
        m_out = m_db->scratch("out.tsv");
    }
    void SetUp() override { Open(kRecords); }

    const CIpReader &finder() const { return m_db->finder(); }
    uint32_t At(uint32_t record) const { return m_first + 7 * record; }

    std::unique_ptr<OpenedDb> m_db;
    uint32_t m_first = 0;
    uint32_t m_last = 0;
    std::string m_out;
};

TEST_F(ExportTest, DefaultBoundsWriteEveryRecord)
{
    for (size_t n = 1; n <= kRecords.size(); ++n) {
        std::vector<qqwry::Record> records(kRecords.begin(), kRecords.begin() + n);
        Open(records);
        EXPECT_EQ(finder().OutputData(m_out.c_str(), 0, 0), n);
        EXPECT_EQ(kvo_test::ReadFile(m_out), Lines(records, 0, n)) << n << " records";
    }
}

TEST_F(ExportTest, ExplicitBoundsWriteTheRecordsFromStartBeforeEnd)
{
    struct Case {
        uint32_t start;
        uint32_t end;
        size_t from;
        size_t to;
    };
    const Case cases[] = {
        {At(0), At(1), 0, 1},
        {At(0), At(0) + 1, 0, 1},
        {At(1), At(3), 1, 3},
        {At(2), m_last, 2, 4},  // an explicit end is exclusive, also at the last record
        {At(2), m_last + 7, 2, 5},
        {At(2), 0, 2, 5},
        {0, At(2), 0, 2},
        {At(2), At(2), 0, 0},
        {At(3), At(1), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bounds " << c.start << ".." << c.end);
        std::filesystem::remove(m_out);
        EXPECT_EQ(finder().OutputData(m_out.c_str(), c.start, c.end), c.to - c.from);
        EXPECT_TRUE(std::filesystem::exists(m_out)) << "an empty range still leaves an empty file";
        EXPECT_EQ(kvo_test::ReadFile(m_out), Lines(kRecords, c.from, c.to));
    }
}

TEST_F(ExportTest, ByAddressFromTheStartRecordBeforeTheEndRecord)
{
    struct Case {
        uint32_t start;
        uint32_t end;
        size_t from;
        size_t to;
    };
    const Case cases[] = {
        {0x02000005u, 0x04000000u, 1, 3},
        {0x00000000u, 0x02000000u, 0, 1},  // below the first start: from the first record
        {0x020000FFu, 0x02FFFFFFu, 0, 0},  // both in the range of one record
        {0x04000000u, 0x02000000u, 0, 0},  // start above end
        {0x00000000u, 0xFFFFFFFFu, 0, 4},  // the end record, the last, is not written
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "addresses 0x" << c.start << "..0x" << c.end);
        std::filesystem::remove(m_out);
        EXPECT_EQ(finder().OutputDataByIp(m_out.c_str(), c.start, c.end), c.to - c.from);
        EXPECT_TRUE(std::filesystem::exists(m_out));
        EXPECT_EQ(kvo_test::ReadFile(m_out), Lines(kRecords, c.from, c.to));

        std::filesystem::remove(m_out);
        const std::string start = Dotted(c.start);
        const std::string end = Dotted(c.end);
        EXPECT_EQ(finder().OutputDataByIp(m_out.c_str(), start.c_str(), end.c_str()), c.to - c.from);
        EXPECT_EQ(kvo_test::ReadFile(m_out), Lines(kRecords, c.from, c.to));
    }
}

// The stream form writes into the caller's stream where it stands and
// leaves it open: what the caller writes before and after stays around the
// lines.
TEST_F(ExportTest, ToAStreamTheCallerKeeps)
{
    FILE *fp = fopen(m_out.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("before\n", fp);
    EXPECT_EQ(finder().OutputDataToStream(fp, At(1), At(3)), 2u);
    CIpReader closed;
    EXPECT_EQ(closed.OutputDataToStream(fp, 0, 0), 0u);
    fputs("after\n", fp);
    ASSERT_EQ(fclose(fp), 0);
    EXPECT_EQ(kvo_test::ReadFile(m_out), "before\n" + Lines(kRecords, 1, 3) + "after\n");

    EXPECT_EQ(finder().OutputDataToStream(nullptr, 0, 0), 0u);
}

// The records handed to a sink are those of the lines; a sink that refuses
// one stops the export there, and it is not counted.
TEST_F(ExportTest, RecordsToASinkUntilItRefuses)
{
    struct Taken {
        std::string lines;
        size_t refuseAt = SIZE_MAX;
        const CIpReader *reader = nullptr;
    } taken;
    taken.reader = &finder();
    auto sink = [](void *context, const IndexRecord &record, const CByteString &country,
                   const CByteString &location) {
        Taken *t = static_cast<Taken *>(context);
        if (std::count(t->lines.begin(), t->lines.end(), '\n') == static_cast<std::ptrdiff_t>(t->refuseAt)) {
            return false;
        }
        t->reader->WriteExportLine(
            record, country.data(), country.size(), location.data(), location.size(),
            [](void *out, const char *bytes, size_t n) { static_cast<std::string *>(out)->append(bytes, n); },
            &t->lines);
        return true;
    };
    EXPECT_EQ(finder().ExportRecords(sink, &taken, At(0), At(4)), 4u);
    EXPECT_EQ(taken.lines, Lines(kRecords, 0, 4));
    taken.lines.clear();
    taken.refuseAt = 2;
    EXPECT_EQ(finder().ExportRecords(sink, &taken, At(0), At(4)), 2u);
    EXPECT_EQ(taken.lines, Lines(kRecords, 0, 2));
    EXPECT_FALSE(finder().ReadFailed());
    EXPECT_EQ(finder().ExportRecords(nullptr, &taken, 0, 0), 0u);
}

TEST_F(ExportTest, FailuresCreateNothingAndKeepAnExistingFile)
{
    const std::string previous = "previous contents\n";
    kvo_test::WriteFile(m_out, previous);

    // Rejected address texts.
    const char *const texts[][2] = {{"1.2.3", "2.0.0.0"}, {"1.0.0.0", "2..0.0"}, {nullptr, "2.0.0.0"},
                                    {"1.0.0.0", nullptr}};
    for (const auto &t : texts) {
        EXPECT_EQ(finder().OutputDataByIp(m_out.c_str(), t[0], t[1]), 0u);
        EXPECT_EQ(kvo_test::ReadFile(m_out), previous);
    }

    // No database open.
    CIpReader closed;
    EXPECT_EQ(closed.OutputData(m_out.c_str(), 0, 0), 0u);
    EXPECT_EQ(closed.OutputDataByIp(m_out.c_str(), 0u, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(closed.OutputDataByIp(m_out.c_str(), "0.0.0.0", "255.255.255.255"), 0u);
    EXPECT_EQ(kvo_test::ReadFile(m_out), previous);
    const std::string fresh = m_db->scratch("fresh.tsv");
    EXPECT_EQ(closed.OutputData(fresh.c_str(), 0, 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(fresh));

    // No file name.
    EXPECT_EQ(finder().OutputData(nullptr, 0, 0), 0u);
    EXPECT_EQ(finder().OutputDataByIp(nullptr, 0u, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(finder().OutputDataByIp(nullptr, "0.0.0.0", "255.255.255.255"), 0u);

    // A directory that does not exist.
    const std::string missingDir = m_db->scratch("no-such-dir");
    const std::string inMissing = missingDir + "/out.tsv";
    EXPECT_EQ(finder().OutputData(inMissing.c_str(), 0, 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(missingDir));
}

#if !defined(_WIN32)
// Stepping by 7 past the last record of an index that ends at 2^32 would
// wrap to the start of the file and walk it all; the export stops instead.
using ExportAtTheTop = kvo_test::DbAtTheTop;

TEST_F(ExportAtTheTop, StopsWithoutWrapping)
{
    const std::string out = scratch("out.tsv");
    EXPECT_EQ(finder.OutputData(out.c_str(), kvo_test::kTopIndexFirst, 0xFFFFFFFFu), 2u);
    EXPECT_EQ(kvo_test::ReadFile(out), "0.0.0.0\t0.255.255.255\tNEAR\tTOP\n1.0.0.0\t1.255.255.255\tFAR\tAWAY\n");
}

// The header's own bounds: just past the last record is 2^32, which must
// not wrap to 0 and leave nothing to export.
TEST_F(ExportAtTheTop, WholeIndexEndingAt4GiB)
{
    const std::string out = scratch("out.tsv");
    EXPECT_EQ(finder.OutputData(out.c_str()), 2u);
    EXPECT_EQ(kvo_test::ReadFile(out), "0.0.0.0\t0.255.255.255\tNEAR\tTOP\n1.0.0.0\t1.255.255.255\tFAR\tAWAY\n");
    EXPECT_EQ(finder.SearchIp(0x01020304u), kvo_test::kTopIndexLast);
}
#endif

}  // namespace
