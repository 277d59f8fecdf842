// The database builder: the forms it writes, byte for byte; a generated
// database read back whole through the reader; what it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "db_image.h"
#include "ip_reader.h"
#include "qqwry/builder.h"
#include "qqwry/output_file.h"
#include "qqwry/tsv.h"
#include "record_generator.h"
#include "test_support.h"
#include "byte_string_std.h"

namespace {

using kvo_test::OpenedDb;
using qqwry::Record;

// Reads the built bytes directly, so that the layout is checked without the
// reader under test.
struct Layout {
    // A reference, not a copy: the vector must outlive the Layout and keep its contents.
    const std::vector<uint8_t> &b;

    // Least significant byte first, so the bytes 34 12 00 (hex) read as 0x1234. The checked at()
    // throws on an offset beyond the file, which fails the test instead of reading stray memory.
    uint32_t U24(uint32_t at) const { return b.at(at) | b.at(at + 1) << 8 | static_cast<uint32_t>(b.at(at + 2)) << 16; }
    uint32_t U32(uint32_t at) const { return U24(at) | static_cast<uint32_t>(b.at(at + 3)) << 24; }
    std::string Text(uint32_t at) const
    {
        std::string s;
        while (b.at(at) != 0) {
            s.push_back(static_cast<char>(b.at(at++)));
        }
        return s;
    }
    // The header is two 4-byte offsets: the first index record, then the last one (its beginning,
    // not its end).
    uint32_t First() const { return U32(0); }
    uint32_t Last() const { return U32(4); }
    // An index record is 7 bytes, a 4-byte start address and a 3-byte offset of the data record.
    // With the index at 100, record 2 begins at 114 and its data offset is read at 118.
    uint32_t Data(size_t record) const { return U24(First() + 7 * static_cast<uint32_t>(record) + 4); }
};

// A refused build fails the test but still returns, so tests that index into the result assert
// first that it is not empty.
std::vector<uint8_t> Build(const std::vector<Record> &records)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qqwry::BuildDatabase(records, &bytes, &error)) << error;
    return bytes;
}

// A failed ASSERT leaves this helper at the first wrong record, but the calling test goes on.
void ExpectReadsBack(const std::vector<Record> &records, const std::vector<uint8_t> &bytes)
{
    OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    const uint32_t first = db.finder().GetValue4(0);
    for (size_t i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_EQ(db.finder().SearchIp(r.start, 0, 0), first + 7 * i);
        // Follows the chain by hand: the index record's last three bytes lead to the data record,
        // whose first four bytes are the range's end address.
        EXPECT_EQ(db.finder().GetValue4(db.finder().GetValue3(first + 7 * static_cast<uint32_t>(i) + 4)), r.end);
        // Both ends belong to the range, and they are where a search that is off by one would land
        // in a neighbouring record.
        for (uint32_t ip : {r.start, r.end}) {
            CByteString country;
            CByteString location;
            db.finder().GetAddressByIp(ip, country, location);
            ASSERT_EQ(country, r.country) << "address " << ip;
            ASSERT_EQ(location, r.location) << "address " << ip;
        }
    }
}

TEST(Builder, WritesEveryFormOfTheFormat)
{
    const std::vector<Record> records = {
        {0x01000000u, 0x010000FFu, "CN", "BJ"},  // both texts in place
        {0x02000000u, 0x020000FFu, "CN", "SH"},  // country already written
        {0x03000000u, 0x030000FFu, "CN", "BJ"},  // the pair already written
        {0x04000000u, 0xFFFFFFFFu, "US", "SH"},  // location already written
    };
    const std::vector<uint8_t> bytes = Build(records);
    ASSERT_FALSE(bytes.empty());
    const Layout l{bytes};

    // Last is where the fourth record begins, so the distance is three records, 21 bytes, and not
    // four.
    EXPECT_EQ(l.Last() - l.First(), 7u * 3);
    EXPECT_LE(l.Last() + 7, bytes.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(l.U32(l.First() + 7 * static_cast<uint32_t>(i)), records[i].start);
        EXPECT_EQ(l.U32(l.Data(i)), records[i].end);
    }

    const uint32_t d0 = l.Data(0);
    // The byte after the 4-byte end address tells the form: 1 or 2 marks a redirect, and another
    // value is the first byte of a text.
    ASSERT_NE(bytes[d0 + 4], 1);
    ASSERT_NE(bytes[d0 + 4], 2);
    EXPECT_EQ(l.Text(d0 + 4), "CN");
    // "CN" and its NUL take three bytes from d0 + 4, which puts the location at d0 + 7.
    EXPECT_EQ(l.Text(d0 + 7), "BJ");

    const uint32_t d1 = l.Data(1);
    EXPECT_EQ(bytes[d1 + 4], 2) << "a country written before is redirected to";
    EXPECT_EQ(l.U24(d1 + 5), d0 + 4);
    // The mode byte at d1 + 4 and its 3-byte offset end at d1 + 7, so this record's own location
    // follows at d1 + 8.
    EXPECT_EQ(l.Text(d1 + 8), "SH");

    const uint32_t d2 = l.Data(2);
    EXPECT_EQ(bytes[d2 + 4], 1) << "a pair written before is redirected to as a whole";
    // The target is the first record's country field, not its beginning: the end address is never
    // shared, and the location is found behind the country there.
    EXPECT_EQ(l.U24(d2 + 5), d0 + 4);

    const uint32_t d3 = l.Data(3);
    EXPECT_EQ(l.Text(d3 + 4), "US");
    // "US" and its NUL end at d3 + 6. Either mode byte is accepted for a location, and the offset
    // after it must lead to the "SH" of the second record.
    EXPECT_TRUE(bytes[d3 + 7] == 1 || bytes[d3 + 7] == 2) << "a location written before is redirected to";
    EXPECT_EQ(l.U24(d3 + 8), d1 + 8);

    ExpectReadsBack(records, bytes);
}

// In place, a text that begins with 0x01 or 0x02 would read as a redirect.
TEST(Builder, TextsBeginningWithModeBytesRoundTrip)
{
    // Some texts are repeated on purpose: the last record has the pair of the second, and "\x01X"
    // and "\x02Y" each occur twice, so sharing is tried on such texts as well as the first writing
    // of them.
    const std::vector<Record> records = {
        {0x01000000u, 0x01000000u, "\x01X", "\x02Y"},
        {0x01000001u, 0x01000001u, "\x02", "\x01"},
        {0x01000002u, 0x01000002u, "\x01", ""},
        {0x01000003u, 0x01000003u, "\x01X", "plain"},
        {0x01000004u, 0x01000004u, "plain", "\x02Y"},
        {0x01000005u, 0x01000005u, "\x02", "\x01"},
    };
    ExpectReadsBack(records, Build(records));
}

// A few thousand generated records drawing on small pools of texts, the
// rare forms among them, so that every form appears many times over; each
// reads back to its own texts.
TEST(Builder, GeneratedDatabaseReadsBackWhole)
{
    kvo_test::Shape shape;
    shape.nRecords = 3000;
    shape.nCountries = 40;
    shape.nLocations = 400;
    shape.ulSeed = 20240607u;
    shape.bVaried = true;
    const std::vector<Record> records = kvo_test::GenerateRecords(shape);

    const std::vector<uint8_t> bytes = Build(records);
    ASSERT_FALSE(bytes.empty());

    // The generated file must exercise every form, or the check proves little.
    const Layout l{bytes};
    size_t nInPlace = 0;
    size_t nMode1 = 0;
    size_t nMode2 = 0;
    size_t nLocationRedirects = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t field = l.Data(i) + 4;
        const uint8_t mode = bytes[field];
        (mode == 1 ? nMode1 : mode == 2 ? nMode2 : nInPlace)++;
        // Mode 1 hands over the whole pair, so such a record has no location field of its own to
        // look at.
        if (mode != 1) {
            // A mode 2 country takes 4 bytes, the mode and its offset; one in place takes its
            // length and a NUL, so "US" puts the location 3 bytes on.
            const uint32_t location = mode == 2 ? field + 4 : field + static_cast<uint32_t>(l.Text(field).size()) + 1;
            nLocationRedirects += bytes[location] == 1 || bytes[location] == 2;
        }
    }
    EXPECT_GT(nInPlace, 0u);
    EXPECT_GT(nMode1, 0u);
    EXPECT_GT(nMode2, 0u);
    EXPECT_GT(nLocationRedirects, 0u);

    ExpectReadsBack(records, bytes);

    // And the export gives back exactly what went in.
    OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    const std::string out = db.scratch("out.tsv");
    EXPECT_EQ(db.finder().OutputData(out.c_str(), 0, 0), records.size());
    std::string expected;
    for (const Record &r : records) {
        expected += qqwry::FormatLine(r);
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both exports of thousands of
    // lines.
    EXPECT_TRUE(kvo_test::ReadFile(out) == expected) << "the export differs from the records";
}

TEST(Builder, RefusesRecordsThatCannotFormADatabase)
{
    struct Case {
        const char *name;
        std::vector<Record> records;
    };
    // A 3-byte offset reaches 2^24 bytes, 16 MiB. Sixteen countries of over 1 MiB each fill that,
    // so the seventeenth record lies out of reach.
    const std::string mebibyte(1 << 20, 'x');
    std::vector<Record> tooBig;
    for (uint32_t i = 0; i < 17; ++i) {
        // The number at the end makes each country different; equal ones could be written once and
        // shared, and the file would then be small enough to build.
        tooBig.push_back({i, i, mebibyte + std::to_string(i), ""});
    }
    // Each case breaks one rule: there is at least one record, starts rise strictly, no start is
    // above its end, no text holds a NUL, and offsets fit. The texts with a NUL are given with
    // their length, since a plain literal would be cut at it.
    const Case cases[] = {
        {"no records", {}},
        {"out of order", {{0x02000000u, 0x02000000u, "a", "b"}, {0x01000000u, 0x01000000u, "a", "b"}}},
        {"equal starts", {{0x01000000u, 0x01000000u, "a", "b"}, {0x01000000u, 0x01000005u, "a", "b"}}},
        {"start above end", {{0x01000001u, 0x01000000u, "a", "b"}}},
        {"NUL in a country", {{1, 1, "a", "b"}, {2, 2, std::string("a\0b", 3), "b"}}},
        {"NUL in a location", {{1, 1, "a", std::string("\0", 1)}}},
        {"beyond 3-byte offsets", tooBig},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes;
        // Declared anew for each case, so that a message left by an earlier one cannot pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(qqwry::BuildDatabase(c.records, &bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(Builder, WriteDatabaseFileLeavesNoPartialFile)
{
    kvo_test::TempDir dir;
    const std::string path = dir.file("qqwry.dat");
    const std::vector<Record> good = {{0x01000000u, 0x01FFFFFFu, "CN", "BJ"}};
    const std::vector<Record> bad = {{0x01000001u, 0x01000000u, "CN", "BJ"}};
    auto entries = [&] {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator();
             ++it) {
            ++n;
        }
        return n;
    };

    std::string error;
    EXPECT_FALSE(qqwry::WriteDatabaseFile(path, bad, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(entries(), 0u);

    EXPECT_FALSE(qqwry::WriteDatabaseFile(dir.file("missing/qqwry.dat"), good, &error));
    EXPECT_EQ(entries(), 0u);

    kvo_test::WriteFile(path, std::string("an older file"));
    ASSERT_TRUE(qqwry::WriteDatabaseFile(path, good, &error)) << error;
    const std::vector<uint8_t> expected = Build(good);
    EXPECT_EQ(kvo_test::ReadFile(path), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(entries(), 1u) << "a temporary file was left behind";

    // A failed build keeps the file that was there.
    EXPECT_FALSE(qqwry::WriteDatabaseFile(path, bad, &error));
    EXPECT_EQ(kvo_test::ReadFile(path), std::string(expected.begin(), expected.end()));
}

// A read-only file keeps its protection. POSIX renames over it, since the
// directory's permissions govern a rename, and the new file is read-only
// too; on Windows, whose programs refuse to replace a read-only file, its
// one mode, it stays as it was, with no temporary file left beside it.
TEST(Builder, WriteDatabaseFileOverAReadOnlyFile)
{
    namespace fs = std::filesystem;
    kvo_test::TempDir dir;
    const std::string path = dir.file("qqwry.dat");
    const std::vector<Record> good = {{0x01000000u, 0x01FFFFFFu, "CN", "BJ"}};
    kvo_test::WriteFile(path, std::string("an older file"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string error;
    const bool written = qqwry::WriteDatabaseFile(path, good, &error);
    const fs::perms after = fs::status(path).permissions();
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);  // so that the folder can go
#if defined(_WIN32)
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + path + ": it is read-only (clear that with attrib -r to replace it)");
    EXPECT_EQ(kvo_test::ReadFile(path), "an older file");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
#else
    ASSERT_TRUE(written) << error;
    const std::vector<uint8_t> expected = Build(good);
    EXPECT_EQ(kvo_test::ReadFile(path), std::string(expected.begin(), expected.end()));
#endif
    EXPECT_EQ(after & fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

#if !defined(_WIN32)
// A device is written where it is, and a write it refuses is noticed: no
// temporary file is made beside it, none renamed over it.
TEST(Builder, WriteDatabaseFileChecksAWriteToADevice)
{
    if (!std::filesystem::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const std::vector<Record> good = {{0x01000000u, 0x01FFFFFFu, "CN", "BJ"}};
    std::string error;
    EXPECT_FALSE(qqwry::WriteDatabaseFile("/dev/full", good, &error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device (free some space and run it again); the "
                     "output is incomplete");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_TRUE(qqwry::WriteDatabaseFile("/dev/null", good, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}
#endif

#if defined(_WIN32)
// Windows renames over no file that is open, and a server holds its
// database open: the failure names the system's reason, never "unknown
// error", and the way that works there.
TEST(Builder, ReplacingAFileInUseSaysWhyAndHowToGoOn)
{
    kvo_test::TempDir dir;
    const std::string path = dir.file("qqwry.dat");
    kvo_test::WriteFile(path, std::string("earlier"));
    FILE *held = std::fopen(path.c_str(), "rb");  // as the extension opens it
    ASSERT_NE(held, nullptr);
    std::string error;
    qqwry::OutputFile out;
    ASSERT_TRUE(out.Open(path, &error)) << error;
    out.Write(std::string("new bytes"));
    EXPECT_FALSE(out.Commit(&error));
    std::fclose(held);
    EXPECT_NE(error.find("cannot rename "), std::string::npos) << error;
    EXPECT_EQ(error.find("unknown error"), std::string::npos) << error;
    EXPECT_NE(error.find("(a running server has the file open, and Windows replaces no file in use: write the new "
                         "file under another name and copy it over this one in place, copy /y NEW.dat qqwry.dat"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(" is left as it was"), std::string::npos) << error;
    EXPECT_EQ(kvo_test::ReadFile(path), "earlier");
}
#endif

}  // namespace
