// A read that fails (the stream's error, or the file ending before the size
// it had at open) must never turn into an answer: a lookup answers right or
// empty, an export is whole or reported as failed, and the next query reads
// again. The streams over memory fail exactly the read a case names, every
// read of a lookup in turn; a file cut short on disk shows the same on a real
// stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_string_std.h"
#include "db_image.h"
#include "ip_reader.h"
#include "qqwry/tsv.h"
#include "reader_model.h"
#include "test_support.h"

#if defined(__GLIBC__)
#include "memory_file.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using kvo_test::ReaderModel;

// Its index spans several search windows, so that a lookup reads through
// the stream as well as through its window.
const Bytes &Large()
{
    static const Bytes bytes = kvo_test::VariedDatabase(3000);
    return bytes;
}

// What a query must not leave in a text it fails to read.
CByteString Stale()
{
    return CByteString("stale", 5);
}

std::string Failure(const CIpReader &reader)
{
    char text[256];
    reader.DescribeReadFailure(text, sizeof(text));
    return text;
}

// A file written over in place with a shorter one, under a reader that
// holds it open: what lies past the new end was there at open, so its reads
// have failed, where the same reads of a file that short from the start
// meet its real end.
TEST(ReadFailure, FileCutShortWhileOpen)
{
    const Bytes &bytes = Large();
    const ReaderModel model(bytes);
    kvo_test::OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    CIpReader &reader = db.finder();
    const uint32_t ip = 0x80000000u;
    std::string country, location;
    model.Lookup(ip, country, location);
    ASSERT_FALSE(country.empty() && location.empty()) << "the case needs an address with texts";

    std::filesystem::resize_file(db.path(), bytes.size() / 2);
    CByteString gotCountry(Stale()), gotLocation(Stale());
    reader.GetAddressByIp(qqwry::FormatAddress(ip).c_str(), gotCountry, gotLocation);
    EXPECT_TRUE(reader.ReadFailed());
    EXPECT_EQ(ToStdString(gotCountry), "");
    EXPECT_EQ(ToStdString(gotLocation), "");
    EXPECT_NE(Failure(reader).find("short of the " + std::to_string(bytes.size()) + " bytes it had when it was opened"),
              std::string::npos)
        << Failure(reader);
    std::FILE *out = std::fopen((db.path() + ".tsv").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(reader.OutputDataToStream(out), 0u);
    EXPECT_TRUE(reader.ReadFailed());
    std::fclose(out);

    kvo_test::WriteFile(db.path(), bytes);  // whole again, in place
    reader.GetAddressByIp(qqwry::FormatAddress(ip).c_str(), gotCountry, gotLocation);
    EXPECT_FALSE(reader.ReadFailed()) << Failure(reader);
    EXPECT_EQ(ToStdString(gotCountry), country);
    EXPECT_EQ(ToStdString(gotLocation), location);
    EXPECT_EQ(Failure(reader), "");

    // A file short from the start is read to its real end without a failure.
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    kvo_test::OpenedDb shortDb(cut);
    ASSERT_TRUE(shortDb.opened());
    shortDb.finder().GetAddressByIp(ip, gotCountry, gotLocation);
    EXPECT_FALSE(shortDb.finder().ReadFailed()) << Failure(shortDb.finder());
}

#if defined(__GLIBC__)

using kvo_test::ReadFault;

const Bytes &Small()
{
    static const Bytes bytes = kvo_test::VariedDatabase(300);
    return bytes;
}

std::string ModelExport(const ReaderModel &model)
{
    char *text = nullptr;
    size_t length = 0;
    std::FILE *out = open_memstream(&text, &length);
    model.Export(out);
    std::fclose(out);
    std::string lines(text, length);
    std::free(text);
    return lines;
}


// A reader over a stream that fails the read the fault is armed for.
class FaultyReader {
public:
    explicit FaultyReader(const Bytes &bytes) { m_reader.Adopt(kvo_test::OpenMemoryFile(bytes.data(), bytes.size(), &m_fault)); }
    CIpReader &reader() { return m_reader; }
    ReadFault &fault() { return m_fault; }

private:
    ReadFault m_fault;  // outlives the stream, which the reader closes first
    CIpReader m_reader;
};

class ReadFailureBy : public ::testing::TestWithParam<ReadFault::Mode> {
protected:
    // What DescribeReadFailure says for this way of failing.
    std::string Said() const
    {
        return GetParam() == ReadFault::FAIL_ERROR ? "Input/output error" : "it had when it was opened";
    }
};

std::vector<uint32_t> SomeAddresses(const Bytes &bytes)
{
    const ReaderModel model(bytes);
    std::vector<uint32_t> ips = {0, 0xFFFFFFFFu};
    // Start addresses spread over the index, and the address below each.
    for (uint32_t at = model.IndexStart(); at <= model.IndexEnd(); at += 7 * 97) {
        ips.push_back(model.Number(at, 4));
        ips.push_back(model.Number(at, 4) - 1);
    }
    return ips;
}

// Failing read N of a lookup, for every N up to the reads it makes.
TEST_P(ReadFailureBy, LookupAnswersRightOrEmptyThenRightAgain)
{
    const Bytes &bytes = Large();
    const ReaderModel model(bytes);
    size_t lookups = 0;
    size_t emptied = 0;
    for (uint32_t ip : SomeAddresses(bytes)) {
        std::string country, location;
        model.Lookup(ip, country, location);
        const std::string text = qqwry::FormatAddress(ip);
        CByteString gotCountry, gotLocation;

        FaultyReader clean(bytes);
        const uint64_t before = clean.fault().ullReads;
        clean.reader().GetAddressByIp(text.c_str(), gotCountry, gotLocation);
        const uint64_t reads = clean.fault().ullReads - before;
        ASSERT_GT(reads, 0u);

        for (uint64_t n = 1; n <= reads; ++n) {
            SCOPED_TRACE(text + ", read " + std::to_string(n) + " of " + std::to_string(reads) + " failing");
            FaultyReader faulty(bytes);
            CIpReader &reader = faulty.reader();
            faulty.fault().Arm(GetParam(), n);
            gotCountry = Stale();
            gotLocation = Stale();
            reader.GetAddressByIp(text.c_str(), gotCountry, gotLocation);
            ASSERT_TRUE(faulty.fault().bFailed);
            ++lookups;
            if (reader.ReadFailed()) {
                ++emptied;
                EXPECT_EQ(ToStdString(gotCountry), "");
                EXPECT_EQ(ToStdString(gotLocation), "");
                EXPECT_NE(Failure(reader).find(Said()), std::string::npos) << Failure(reader);
            } else {
                // glibc reads again what a seek's own read failed to get.
                EXPECT_EQ(ToStdString(gotCountry), country);
                EXPECT_EQ(ToStdString(gotLocation), location);
            }

            reader.GetAddressByIp(text.c_str(), gotCountry, gotLocation);
            EXPECT_FALSE(reader.ReadFailed()) << Failure(reader);
            EXPECT_EQ(ToStdString(gotCountry), country);
            EXPECT_EQ(ToStdString(gotLocation), location);
            if (HasFailure()) {
                return;
            }
        }
    }
    // Most failed reads are the lookup's own, not a seek's.
    EXPECT_GT(emptied * 2, lookups) << emptied << " of " << lookups;
}

// The same for the other lookups, one failed read each.
TEST_P(ReadFailureBy, EveryQueryAnswersAsWithoutAStream)
{
    const Bytes &bytes = Large();
    const ReaderModel model(bytes);
    const uint32_t ip = 0x80000000u;
    const uint32_t index = model.Search(ip);
    const uint32_t record = model.Number(index + 4, 3);
    for (uint64_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " failing");
        FaultyReader faulty(bytes);
        CIpReader &reader = faulty.reader();

        // Reads far from the stream's position, so that the armed read is
        // the query's own rather than the one a seek makes.
        faulty.fault().Arm(GetParam(), n);
        const uint32_t found = reader.SearchIp(ip);
        if (reader.ReadFailed()) {
            EXPECT_EQ(found, 0u);
        } else {
            EXPECT_EQ(found, index);
        }

        faulty.fault().Arm(GetParam(), n);
        IndexRecord got;
        const bool read = reader.ReadIndexRecord(index, got);
        EXPECT_EQ(read, !reader.ReadFailed());
        if (!read) {
            EXPECT_EQ(got.ipValueStart + got.ipValueEnd + got.ulRecordOffset, 0u);
        }

        faulty.fault().Arm(GetParam(), n);
        CByteString country(Stale()), location(Stale());
        reader.GetAddressByOffset(record, country, location);
        if (reader.ReadFailed()) {
            EXPECT_EQ(ToStdString(country) + ToStdString(location), "");
        }

        faulty.fault().Arm(GetParam(), n);
        CByteString text(Stale());
        const uint32_t length = reader.GetString(text, record + 4);
        if (reader.ReadFailed()) {
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(ToStdString(text), "");
        }
    }
}

// A read of the header that fails at Adopt is made again by the next query.
TEST_P(ReadFailureBy, HeaderIsReadAgain)
{
    const Bytes &bytes = Large();
    const ReaderModel model(bytes);
    ReadFault fault;
    fault.Arm(GetParam(), 1);
    CIpReader reader;
    reader.Adopt(kvo_test::OpenMemoryFile(bytes.data(), bytes.size(), &fault));
    ASSERT_TRUE(fault.bFailed);
    EXPECT_TRUE(reader.ReadFailed());

    std::string country, location;
    model.Lookup(0x80000000u, country, location);
    CByteString gotCountry, gotLocation;
    reader.GetAddressByIp(0x80000000u, gotCountry, gotLocation);
    EXPECT_FALSE(reader.ReadFailed()) << Failure(reader);
    EXPECT_EQ(ToStdString(gotCountry), country);
    EXPECT_EQ(ToStdString(gotLocation), location);
    EXPECT_EQ(reader.RecordCount(), (model.IndexEnd() - model.IndexStart()) / 7 + 1);
    fault.Arm(GetParam(), 1);
    reader.Adopt(kvo_test::OpenMemoryFile(bytes.data(), bytes.size(), &fault));
    EXPECT_EQ(reader.RecordCount(), (model.IndexEnd() - model.IndexStart()) / 7 + 1);
}

// Where and why, in the words an admin reads.
TEST_P(ReadFailureBy, SaysWhereAndWhy)
{
    const Bytes &bytes = Small();
    FaultyReader faulty(bytes);
    std::vector<uint8_t> copy(bytes.size());
    faulty.fault().Arm(GetParam(), 1);
    EXPECT_EQ(faulty.reader().ReadRun(0, copy.data(), static_cast<uint32_t>(copy.size())), 0u);
    const std::string expected = GetParam() == ReadFault::FAIL_ERROR
                                     ? "read error at offset 0x00000000: Input/output error"
                                     : "the file ends at offset 0x00000000, short of the " +
                                           std::to_string(bytes.size()) + " bytes it had when it was opened";
    EXPECT_EQ(Failure(faulty.reader()), expected);

    EXPECT_EQ(faulty.reader().ReadRun(0, copy.data(), static_cast<uint32_t>(copy.size())), bytes.size());
    EXPECT_EQ(copy, bytes);
    EXPECT_EQ(Failure(faulty.reader()), "");
}

// Failing read N of an export, for every N up to the reads it makes: the
// export is whole, or it returns 0 after whole lines of the right export.
TEST_P(ReadFailureBy, ExportIsWholeOrReported)
{
    const Bytes &bytes = Small();
    const std::string expected = ModelExport(ReaderModel(bytes));
    const size_t records = static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n'));

    auto exportAll = [](CIpReader &reader, std::string *lines) {
        char *text = nullptr;
        size_t length = 0;
        std::FILE *out = open_memstream(&text, &length);
        const uint32_t count = reader.OutputDataToStream(out);
        std::fclose(out);
        lines->assign(text, length);
        std::free(text);
        return count;
    };

    std::string lines;
    FaultyReader clean(bytes);
    const uint64_t before = clean.fault().ullReads;
    ASSERT_EQ(exportAll(clean.reader(), &lines), records);
    ASSERT_EQ(lines, expected);
    const uint64_t reads = clean.fault().ullReads - before;

    size_t reported = 0;
    for (uint64_t n = 1; n <= reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " failing");
        FaultyReader faulty(bytes);
        faulty.fault().Arm(GetParam(), n);
        const uint32_t count = exportAll(faulty.reader(), &lines);
        ASSERT_TRUE(faulty.fault().bFailed);
        if (faulty.reader().ReadFailed()) {
            ++reported;
            EXPECT_EQ(count, 0u);
            EXPECT_LT(lines.size(), expected.size());
            EXPECT_EQ(expected.compare(0, lines.size(), lines), 0) << "the lines written are not the export's";
            EXPECT_TRUE(lines.empty() || lines.back() == '\n');
        } else {
            EXPECT_EQ(count, records);
            EXPECT_TRUE(lines == expected) << "the export differs";
        }
        EXPECT_EQ(exportAll(faulty.reader(), &lines), records);
        EXPECT_TRUE(lines == expected) << "the export after differs";
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(reported, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadFailureBy, ::testing::Values(ReadFault::FAIL_ERROR, ReadFault::FAIL_SHORT),
                         [](const ::testing::TestParamInfo<ReadFault::Mode> &info) {
                             return std::string(info.param == ReadFault::FAIL_ERROR ? "ErrorFlag" : "Short");
                         });

#endif

}  // namespace
