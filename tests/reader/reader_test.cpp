// The database reader: opening, numbers and texts at absolute offsets, the
// index search and the resolution of data records through their redirects.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "byte_string_std.h"
#include "db_image.h"
#include "ip_reader.h"
#include "test_support.h"

namespace {

using kvo_test::ByteText;
using kvo_test::DbImage;
using kvo_test::OpenedDb;

const std::string kStale = "stale";

// ---------------------------------------------------------------------------
// Opening and the no-stream state

TEST(ReaderOpen, WithoutStreamEveryQueryIsHarmless)
{
    kvo_test::TempDir dir;
    CIpReader neverOpened;
    CIpReader failedOpen;
    EXPECT_FALSE(failedOpen.Open(dir.file("missing.dat").c_str()));
    CIpReader nullName;
    EXPECT_FALSE(nullName.Open(nullptr));

    for (CIpReader *finder : {&neverOpened, &failedOpen, &nullName}) {
        EXPECT_EQ(finder->GetValue3(0), 0u);
        EXPECT_EQ(finder->GetValue4(0), 0u);
        EXPECT_EQ(finder->SearchIp(0x01020304u, 0, 0), 0u);
        EXPECT_EQ(finder->SearchIp("1.2.3.4", 0, 0), 0u);

        CByteString str = ToByteString(kStale);
        EXPECT_EQ(finder->GetString(str, 0), 0u);
        EXPECT_EQ(str, kStale);

        CByteString country = ToByteString(kStale);
        CByteString location = ToByteString(kStale);
        finder->GetAddressByIp(0x01020304u, country, location);
        finder->GetAddressByIp("1.2.3.4", country, location);
        finder->GetAddressByOffset(8, country, location);
        EXPECT_EQ(country, kStale);
        EXPECT_EQ(location, kStale);

        IndexRecord record = {1, 2, 3};
        EXPECT_FALSE(finder->ReadIndexRecord(0, record));
        EXPECT_EQ(record.ipValueStart, 0u);
        EXPECT_EQ(record.ipValueEnd, 0u);
        EXPECT_EQ(record.ulRecordOffset, 0u);
    }
    // The three readers are destroyed here without a stream to close.
}

TEST(ReaderOpen, ConstructorWithPathOpensTheFile)
{
    kvo_test::TempDir dir;
    std::string path = dir.file("qqwry.dat");
    kvo_test::WriteFile(path, DbImage().Header(0x11223344u, 0x55667788u).bytes());
    CIpReader finder(path.c_str());
    EXPECT_EQ(finder.GetValue4(0), 0x11223344u);
    EXPECT_EQ(finder.GetValue4(4), 0x55667788u);
}

#if defined(__linux__)
size_t OpenDescriptors()
{
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it) {
        ++n;
    }
    return n;
}
#endif

TEST(ReaderOpen, SecondOpenReplacesTheFirstStream)
{
    kvo_test::TempDir dir;
    std::string first = dir.file("first.dat");
    std::string second = dir.file("second.dat");
    kvo_test::WriteFile(first, DbImage().Header(0x1111u, 0x1111u).bytes());
    kvo_test::WriteFile(second, DbImage().Header(0x2222u, 0x2222u).bytes());

    CIpReader finder;
    ASSERT_TRUE(finder.Open(first.c_str()));
#if defined(__linux__)
    const size_t nWithOne = OpenDescriptors();
#endif
    ASSERT_TRUE(finder.Open(second.c_str()));
    EXPECT_EQ(finder.GetValue4(0), 0x2222u);
#if defined(__linux__)
    EXPECT_EQ(OpenDescriptors(), nWithOne) << "the first stream was left open";
#endif

    // A failed reopen still lets go of the stream held before.
    EXPECT_FALSE(finder.Open(dir.file("missing.dat").c_str()));
    EXPECT_EQ(finder.GetValue4(0), 0u);
#if defined(__linux__)
    EXPECT_EQ(OpenDescriptors(), nWithOne - 1);
#endif
}

TEST(ReaderOpen, EmptyFileReadsAsBytesThatCannotBeRead)
{
    OpenedDb db{DbImage()};
    ASSERT_TRUE(db.opened());
    CIpReader &finder = db.finder();
    EXPECT_EQ(finder.GetValue4(0), 0xFFFFFFFFu);
    EXPECT_EQ(finder.GetValue4(4), 0xFFFFFFFFu);
    for (uint32_t ip : {0u, 0x01020304u, 0xFFFFFFFFu}) {
        CByteString country = ToByteString(kStale);
        CByteString location = ToByteString(kStale);
        finder.GetAddressByIp(ip, country, location);
        EXPECT_EQ(country, "") << ip;
        EXPECT_EQ(location, "") << ip;
    }
}

// ---------------------------------------------------------------------------
// Numbers and texts at absolute offsets

TEST(ReaderPrimitives, NumbersAreLittleEndianAndUnreadableBytesAreFF)
{
    DbImage image;
    image.Header(0x10, 0x10).Bytes(0x10, {0x01, 0x02, 0x03, 0x04, 0x05});
    const uint32_t size = image.size();  // 0x15
    OpenedDb db(image);
    ASSERT_TRUE(db.opened());
    CIpReader &finder = db.finder();

    struct Read {
        int bytes;
        uint32_t at;
        uint32_t expected;
    };
    // In this order: every read must reposition correctly after the one
    // before it, also after reads that ran into the end of the file.
    const Read reads[] = {
        {4, 0x10, 0x04030201u},        {3, 0x11, 0x00040302u},  {4, 0x12, 0xFF050403u},
        {3, 0x14, 0x00FFFF05u},        {3, size, 0x00FFFFFFu},  {4, size, 0xFFFFFFFFu},
        {4, 0x10, 0x04030201u},        {4, 0x80000000u, 0xFFFFFFFFu},
        {4, 0xFFFFFFFEu, 0xFFFFFFFFu}, {3, 0xFFFFFFFFu, 0x00FFFFFFu},
        {3, 0x12, 0x00050403u},        {4, 0, 0x00000010u},
    };
    for (const Read &r : reads) {
        uint32_t got = r.bytes == 3 ? finder.GetValue3(r.at) : finder.GetValue4(r.at);
        EXPECT_EQ(got, r.expected) << r.bytes << " bytes at 0x" << std::hex << r.at;
    }
}

TEST(ReaderPrimitives, GetStringCopiesBytesUpToTheTerminatorOrTheEnd)
{
    DbImage image;
    image.Header(0x10, 0x10)
        .Text(0x10, "hello")
        .Text(0x20, "")
        .Text(0x30, ByteText({0xFF, 0x01, 0x02, 0x80, 'z'}))
        .Unterminated(0x40, "end");
    const uint32_t size = image.size();
    OpenedDb db(image);
    ASSERT_TRUE(db.opened());

    struct Case {
        uint32_t at;
        std::string text;
        uint32_t count;
    };
    const Case cases[] = {
        {0x10, "hello", 6},
        {0x20, "", 1},
        // 0xFF is a byte like any other, not the end of the file; mode
        // bytes inside a text are copied.
        {0x30, ByteText({0xFF, 0x01, 0x02, 0x80, 'z'}), 6},
        {0x41, "nd", 3},
        {0x40, "end", 4},
        {size, "", 1},
        {0xFFFFFFFFu, "", 1},
    };
    for (const Case &c : cases) {
        CByteString str = ToByteString(kStale);
        EXPECT_EQ(db.finder().GetString(str, c.at), c.count) << "at 0x" << std::hex << c.at;
        EXPECT_EQ(str, c.text) << "at 0x" << std::hex << c.at;
    }
}

#if !defined(_WIN32)
// A 32-bit long cannot position at 2^31 and above; the reader must, since a
// header may hold any 32-bit offset.
using ReaderPrimitivesAtTheTop = kvo_test::DbAtTheTop;

TEST_F(ReaderPrimitivesAtTheTop, OffsetsUpTo4GiBPositionExactly)
{
    EXPECT_EQ(finder.GetValue4(0x80000000u), 0x44332211u);
    EXPECT_EQ(finder.GetValue4(kvo_test::kTopIndexLast), 0x01000000u);
    EXPECT_EQ(finder.GetValue3(kvo_test::kTopIndexLast + 4), 0x50u);
    EXPECT_EQ(finder.GetValue3(0xFFFFFFFEu), 0x00FF0000u);  // the last two bytes, then past the end

    // The default end bound wraps to 0 here; both records are still found.
    EXPECT_EQ(finder.SearchIp(0x00000005u, 0, 0), kvo_test::kTopIndexFirst);
    EXPECT_EQ(finder.SearchIp(0x05060708u, 0, 0), kvo_test::kTopIndexLast);
    CByteString country;
    CByteString location;
    finder.GetAddressByIp(0x05060708u, country, location);
    EXPECT_EQ(country, "FAR");
    EXPECT_EQ(location, "AWAY");
    finder.GetAddressByIp(0x00000005u, country, location);
    EXPECT_EQ(country, "NEAR");
    EXPECT_EQ(location, "TOP");
}
#endif

// ---------------------------------------------------------------------------
// The index search

struct Range {
    uint32_t start;
    uint32_t end;
};

// Header, then one in-place data record per range (country "C<i>",
// location "L<i>"), then the index.
struct RangesDb {
    DbImage image;
    uint32_t first = 0;

    explicit RangesDb(const std::vector<Range> &ranges)
    {
        uint32_t at = 8;
        std::vector<uint32_t> data;
        for (size_t i = 0; i < ranges.size(); ++i) {
            data.push_back(at);
            std::string country = "C" + std::to_string(i);
            std::string location = "L" + std::to_string(i);
            image.U32(at, ranges[i].end).Text(at + 4, country).Text(at + 5 + country.size(), location);
            at = image.size();
        }
        first = at;
        for (size_t i = 0; i < ranges.size(); ++i) {
            image.IndexRecord(first + 7 * i, ranges[i].start, data[i]);
        }
        image.Header(first, first + 7 * (static_cast<uint32_t>(ranges.size()) - 1));
    }
};

// What the search must answer: the last record in [s, e) whose start is at
// or below the address; s when none is or when the span is empty.
uint32_t ExpectedRecord(const std::vector<Range> &ranges, uint32_t first, uint32_t s, uint32_t e, uint32_t ip)
{
    uint32_t result = s;
    for (uint32_t at = s; at < e; at += 7) {
        if (ranges[(at - first) / 7].start <= ip) {
            result = at;
        }
    }
    return result;
}

std::vector<uint32_t> ProbeAddresses(const std::vector<Range> &ranges)
{
    std::vector<uint32_t> probes = {0u, 0xFFFFFFFFu};
    for (const Range &r : ranges) {
        probes.push_back(r.start - 1);
        probes.push_back(r.start);
        probes.push_back(r.start + 1);
        probes.push_back(r.end);
        probes.push_back(r.end + 1);
    }
    return probes;
}

TEST(ReaderSearch, AddressesResolveToTheRecordWhoseRangeStartsAtOrBelowThem)
{
    const std::vector<Range> ranges = {
        {0x01000000u, 0x010000FFu},  // a gap up to the next start
        {0x02000000u, 0x02000009u},  // another gap
        {0x03000000u, 0xC7FFFFFFu},
        {0xC8000000u, 0xFFFFFFFFu},  // the last record
    };
    RangesDb fixture(ranges);
    OpenedDb db(fixture.image);
    ASSERT_TRUE(db.opened());

    struct Case {
        uint32_t ip;
        int record;
    };
    const Case cases[] = {
        {0x00000000u, 0}, {0x00FFFFFFu, 0},  // below the first start
        {0x01000000u, 0}, {0x01000100u, 0}, {0x01FFFFFFu, 0},  // in the gap after the end
        {0x02000000u, 1}, {0x0200000Au, 1}, {0x02FFFFFFu, 1},
        {0x03000000u, 2}, {0xC7FFFFFFu, 2},
        {0xC8000000u, 3}, {0xC8000001u, 3}, {0xFFFFFFFFu, 3},  // the last record is reachable
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << c.ip);
        EXPECT_EQ(db.finder().SearchIp(c.ip, 0, 0), fixture.first + 7u * c.record);
        CByteString country = ToByteString(kStale);
        CByteString location = ToByteString(kStale);
        db.finder().GetAddressByIp(c.ip, country, location);
        EXPECT_EQ(country, "C" + std::to_string(c.record));
        EXPECT_EQ(location, "L" + std::to_string(c.record));
    }
}

// Every index size from one record up, with the header's bounds: the one
// record of a one-record index answers everything, and the last record
// answers every address at or above its start.
TEST(ReaderSearch, DefaultBoundsReachEveryRecordOfEveryIndexSize)
{
    for (uint32_t n = 1; n <= 9; ++n) {
        std::vector<Range> ranges;
        for (uint32_t i = 0; i < n; ++i) {
            ranges.push_back({0x10000000u * (i + 1), 0x10000000u * (i + 1) + 0xFFu});
        }
        RangesDb fixture(ranges);
        OpenedDb db(fixture.image);
        ASSERT_TRUE(db.opened());
        const uint32_t pastLast = fixture.first + 7 * n;
        for (uint32_t ip : ProbeAddresses(ranges)) {
            EXPECT_EQ(db.finder().SearchIp(ip, 0, 0), ExpectedRecord(ranges, fixture.first, fixture.first, pastLast, ip))
                << n << " records, address 0x" << std::hex << ip;
        }
    }
}

// Explicit bounds keep their meaning: the end bound is exclusive, equal
// bounds give the start bound, and 0 still stands for the header's bound.
TEST(ReaderSearch, ExplicitBoundsLimitTheSearch)
{
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < 6; ++i) {
        ranges.push_back({0x20000000u * i + 0x100u, 0x20000000u * i + 0x1FFu});
    }
    RangesDb fixture(ranges);
    OpenedDb db(fixture.image);
    ASSERT_TRUE(db.opened());
    const uint32_t last = fixture.first + 7 * 5;

    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends = {0};
    for (uint32_t at = fixture.first; at <= last; at += 7) {
        starts.push_back(at);
        ends.push_back(at);
    }
    ends.push_back(last + 7);
    starts.push_back(0);

    for (uint32_t s : starts) {
        for (uint32_t e : ends) {
            const uint32_t realS = s == 0 ? fixture.first : s;
            const uint32_t realE = e == 0 ? last + 7 : e;
            if (realS > realE) {
                continue;
            }
            for (uint32_t ip : ProbeAddresses(ranges)) {
                uint32_t got = db.finder().SearchIp(ip, s, e);
                EXPECT_EQ(got, ExpectedRecord(ranges, fixture.first, realS, realE, ip))
                    << "bounds 0x" << std::hex << s << "..0x" << e << ", address 0x" << ip;
                if (realS < realE) {
                    EXPECT_LT(got, realE);
                }
            }
        }
    }
}

// A damaged header may hold any two offsets; the search must still end.
// A search that loops fails through the test's timeout.
TEST(ReaderSearch, DamagedHeaderBoundsStillEnd)
{
    const std::pair<uint32_t, uint32_t> headers[] = {
        {100u, 8u},        {0xFFFFFFF0u, 8u},         {8u, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0u}, {0xFFFFFFF9u, 0xFFFFFFF9u}, {0u, 0u},
        {9u, 0x7FFFFFFFu},
    };
    for (const auto &h : headers) {
        DbImage image;
        image.Header(h.first, h.second).IndexRecord(8, 0x01000000u, 0x20).U32(0x20, 0).Text(0x24, "X").Text(0x26, "Y");
        OpenedDb db(image);
        ASSERT_TRUE(db.opened());
        for (uint32_t ip : {0u, 0x01000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            db.finder().SearchIp(ip, 0, 0);
            CByteString country = ToByteString(kStale);
            CByteString location = ToByteString(kStale);
            db.finder().GetAddressByIp(ip, country, location);
            // Whatever the bytes give, an open reader always fills both.
            EXPECT_NE(country, kStale);
            EXPECT_NE(location, kStale);
        }
    }
}

// ---------------------------------------------------------------------------
// Resolution of data records

// The example of the file format, byte for byte.
TEST(ReaderResolve, FormatExample)
{
    DbImage image;
    const uint32_t index = 0x400;
    image.Header(index, index)
        .Bytes(index, {0x00, 0x00, 0x00, 0x01, 0xA0, 0x02, 0x00})
        .Bytes(0x2A0, {0xFF, 0x00, 0x00, 0x01, 0x02, 0xC5, 0x03, 0x00, 0x41, 0x42, 0x00})
        .Text(0x3C5, ByteText({0xD6, 0xD0, 0xB9, 0xFA}));
    OpenedDb db(image);
    ASSERT_TRUE(db.opened());
    CIpReader &finder = db.finder();

    EXPECT_EQ(finder.SearchIp(0x01000000u, 0, 0), index);
    EXPECT_EQ(finder.GetValue4(index), 0x01000000u);
    EXPECT_EQ(finder.GetValue3(index + 4), 0x2A0u);
    EXPECT_EQ(finder.GetValue4(0x2A0), 0x010000FFu);
    CByteString country;
    CByteString location;
    finder.GetAddressByIp(0x01000080u, country, location);
    EXPECT_EQ(country, ByteText({0xD6, 0xD0, 0xB9, 0xFA}));
    EXPECT_EQ(location, "AB");

    IndexRecord record;
    ASSERT_TRUE(finder.ReadIndexRecord(index, record));
    EXPECT_EQ(record.ipValueStart, 0x01000000u);
    EXPECT_EQ(record.ulRecordOffset, 0x2A0u);
    EXPECT_EQ(record.ipValueEnd, 0x010000FFu);
}

// An index record read whole: the end address is read where the data offset
// leads, and a byte past the end of the file counts as 0xFF in each part,
// as in every read.
TEST(ReaderResolve, IndexRecordReadsLikeItsParts)
{
    struct Case {
        const char *name;
        uint32_t at;
        IndexRecord expected;
    };
    // 0x10: a record whose data lies at 8; 0x17: one whose data offset
    // leads to the last two bytes of the file; 0x1E: those two bytes, an
    // index record cut in its start address.
    DbImage image;
    image.Header(0x10, 0x17).U32(8, 0x010000FFu).IndexRecord(0x10, 0x01000000u, 8)
        .IndexRecord(0x17, 0x02000000u, 0x1E).Bytes(0x1E, {0x34, 0x12});
    OpenedDb db(image);
    ASSERT_TRUE(db.opened());
    const std::vector<Case> cases = {
        {"sound", 0x10, {0x01000000u, 0x010000FFu, 8}},
        {"end address cut", 0x17, {0x02000000u, 0xFFFF1234u, 0x1E}},
        {"start address cut", 0x1E, {0xFFFF1234u, 0xFFFFFFFFu, 0xFFFFFFu}},
        {"past the end", 0x40, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFu}},
    };
    for (const Case &c : cases) {
        IndexRecord record;
        ASSERT_TRUE(db.finder().ReadIndexRecord(c.at, record)) << c.name;
        EXPECT_EQ(record.ipValueStart, c.expected.ipValueStart) << c.name;
        EXPECT_EQ(record.ulRecordOffset, c.expected.ulRecordOffset) << c.name;
        EXPECT_EQ(record.ipValueEnd, c.expected.ipValueEnd) << c.name;
        // The same values its parts read, whatever the stream read before.
        EXPECT_EQ(record.ipValueStart, db.finder().GetValue4(c.at)) << c.name;
        EXPECT_EQ(record.ulRecordOffset, db.finder().GetValue3(c.at + 4)) << c.name;
        EXPECT_EQ(record.ipValueEnd, db.finder().GetValue4(record.ulRecordOffset)) << c.name;
    }
}

struct ResolveCase {
    const char *name;
    std::function<void(DbImage &)> build;  // the data record stands at kRecord
    uint32_t record;
    std::string country;
    std::string location;
};

const uint32_t kRecord = 0x40;
const uint32_t kFieldAt = kRecord + 4;

std::vector<ResolveCase> ResolveCases()
{
    return {
        {"CountryAndLocationInPlace",
         [](DbImage &d) { d.Text(kFieldAt, "CN").Text(kFieldAt + 3, "BJ"); }, kRecord, "CN", "BJ"},
        {"EmptyCountryInPlace",
         [](DbImage &d) { d.Text(kFieldAt, "").Text(kRecord + 5, "LOC"); }, kRecord, "", "LOC"},
        {"Mode2CountryPutsLocationAtPlus8",
         [](DbImage &d) {
             d.U8(kFieldAt, 2).U24(kFieldAt + 1, 0x80).Text(kRecord + 8, "LOC").Text(0x80, "A LONG COUNTRY");
         },
         kRecord, "A LONG COUNTRY", "LOC"},
        {"Mode1TargetInPlace",
         [](DbImage &d) {
             d.U8(kFieldAt, 1).U24(kFieldAt + 1, 0x80).Text(kRecord + 8, "DECOY");
             d.Text(0x80, "CC").Text(0x83, "LL");
         },
         kRecord, "CC", "LL"},
        {"Mode1TargetBeginningWithMode2",
         [](DbImage &d) {
             d.U8(kFieldAt, 1).U24(kFieldAt + 1, 0x80);
             d.U8(0x80, 2).U24(0x81, 0xA0).Text(0x84, "LL").Text(0xA0, "CC");
         },
         kRecord, "CC", "LL"},
        {"Mode1TargetBeginningWithMode2AndRedirectedLocation",
         [](DbImage &d) {
             d.U8(kFieldAt, 1).U24(kFieldAt + 1, 0x80);
             d.U8(0x80, 2).U24(0x81, 0xA0).U8(0x84, 1).U24(0x85, 0xB0).Text(0xA0, "CC").Text(0xB0, "LL");
         },
         kRecord, "CC", "LL"},
        // Only one redirect target is followed: here 0x01 starts the text.
        {"Mode1TargetBeginningWithMode1",
         [](DbImage &d) {
             d.U8(kFieldAt, 1).U24(kFieldAt + 1, 0x80);
             d.Text(0x80, ByteText({0x01, 'A', 'B'})).Text(0x84, "LO");
         },
         kRecord, ByteText({0x01, 'A', 'B'}), "LO"},
        {"LocationFieldOfMode1",
         [](DbImage &d) { d.Text(kFieldAt, "CN").U8(kFieldAt + 3, 1).U24(kFieldAt + 4, 0x90).Text(0x90, "LL"); },
         kRecord, "CN", "LL"},
        {"LocationFieldOfMode2",
         [](DbImage &d) { d.Text(kFieldAt, "CN").U8(kFieldAt + 3, 2).U24(kFieldAt + 4, 0x90).Text(0x90, "LL"); },
         kRecord, "CN", "LL"},
        {"Mode2CountryAndMode2Location",
         [](DbImage &d) {
             d.U8(kFieldAt, 2).U24(kFieldAt + 1, 0x90).U8(kRecord + 8, 2).U24(kRecord + 9, 0xA0);
             d.Text(0x90, "CC").Text(0xA0, "LL");
         },
         kRecord, "CC", "LL"},
        // Texts reached through an offset are never examined for mode bytes.
        {"RedirectedCountryTextBeginningWithMode1Byte",
         [](DbImage &d) { d.U8(kFieldAt, 2).U24(kFieldAt + 1, 0x90).Text(kRecord + 8, "LOC").Text(0x90, "\x01X"); },
         kRecord, "\x01X", "LOC"},
        {"RedirectedLocationTextBeginningWithMode2Byte",
         [](DbImage &d) { d.Text(kFieldAt, "CN").U8(kFieldAt + 3, 1).U24(kFieldAt + 4, 0x90).Text(0x90, "\x02Y"); },
         kRecord, "CN", "\x02Y"},
        // Offset 0 leads to the header's bytes like any offset to its place.
        {"OffsetZeroIsAnOrdinaryOffset",
         [](DbImage &d) { d.U8(kFieldAt, 2).U24(kFieldAt + 1, 0).Text(kRecord + 8, "LOC"); }, kRecord,
         ByteText({0x30}), "LOC"},
        {"CountryRunsOffTheEnd", [](DbImage &d) { d.Unterminated(kFieldAt, "TAIL"); }, kRecord, "TAIL", ""},
        {"LocationRunsOffTheEnd",
         [](DbImage &d) { d.Text(kFieldAt, "CN").Unterminated(kFieldAt + 3, "LOCTAIL"); }, kRecord, "CN", "LOCTAIL"},
        {"LocationFieldPastTheEnd", [](DbImage &d) { d.Text(kFieldAt, "CN"); }, kRecord, "CN", ""},
        {"CountryOffsetPastTheEnd",
         [](DbImage &d) { d.U8(kFieldAt, 2).U24(kFieldAt + 1, 0xFFFFFF).Text(kRecord + 8, "LOC"); }, kRecord, "",
         "LOC"},
        {"RedirectTargetPastTheEnd",
         [](DbImage &d) { d.U8(kFieldAt, 1).U24(kFieldAt + 1, 0xFFFFFF).Text(kRecord + 8, "DECOY"); }, kRecord, "",
         ""},
        {"RecordPastTheEnd", [](DbImage &d) { d.Text(kFieldAt, "CN"); }, 0xFFFFF0u, "", ""},
        {"BytesCopiedUnchanged",
         [](DbImage &d) { d.Text(kFieldAt, ByteText({0xD6, 0xD0, 0xFF, 0x80})).Text(kFieldAt + 5, "\t\n"); },
         kRecord, ByteText({0xD6, 0xD0, 0xFF, 0x80}), "\t\n"},
    };
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ResolveCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case's data record in a database of its own.
class ResolveTest : public testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override
    {
        DbImage image;
        image.Header(0x30, 0x30).U32(kRecord, 0x010000FFu);
        GetParam().build(image);
        m_db = std::make_unique<OpenedDb>(image);
        ASSERT_TRUE(m_db->opened());
    }

    std::unique_ptr<OpenedDb> m_db;
};

TEST_P(ResolveTest, ResolvesBothTexts)
{
    const ResolveCase &c = GetParam();
    CByteString country = ToByteString(kStale);
    CByteString location = ToByteString(kStale);
    m_db->finder().GetAddressByOffset(c.record, country, location);
    EXPECT_EQ(country, c.country);
    EXPECT_EQ(location, c.location);
}

// The location field is examined after the country text is read, so one
// string passed for both ends up with the location text, whatever the form.
TEST_P(ResolveTest, OneStringForBothEndsWithTheLocation)
{
    const ResolveCase &c = GetParam();
    CByteString both = ToByteString(kStale);
    m_db->finder().GetAddressByOffset(c.record, both, both);
    EXPECT_EQ(both, c.location);
}

INSTANTIATE_TEST_SUITE_P(Forms, ResolveTest, testing::ValuesIn(ResolveCases()),
                         [](const testing::TestParamInfo<ResolveCase> &info) { return info.param.name; });

// A damaged file may hold a run of any length without a zero byte. The text
// keeps its first CByteString::MAX_LENGTH bytes, but the run counts whole, so
// the location field after it is read where the file puts it.
TEST(ReaderText, RunLongerThanATextKeepsIsCutButCountedWhole)
{
    const size_t kRun = 100000;
    std::string file(8, '\0');
    file += std::string(4, '\xFF') + std::string(kRun, 'A') + '\0' + "LOC" + '\0';
    kvo_test::TempDir dir;
    std::string path = dir.file("long.dat");
    kvo_test::WriteFile(path, file);
    CIpReader finder;
    ASSERT_TRUE(finder.Open(path.c_str()));

    CByteString str;
    EXPECT_EQ(kRun + 1, finder.GetString(str, 12));
    EXPECT_EQ(std::string(CByteString::MAX_LENGTH, 'A'), str);

    CByteString country;
    CByteString location;
    finder.GetAddressByOffset(8, country, location);
    EXPECT_EQ(std::string(CByteString::MAX_LENGTH, 'A'), country);
    EXPECT_EQ("LOC", location);
}

}  // namespace
