// Damaged and truncated databases. Admins replace the file with whatever
// they downloaded; a cut-off transfer or a flipped byte must never crash,
// hang or make a lookup read outside the file. Each case below runs a fixed
// set of lookups (by value and by text) and a whole export on a damaged
// copy of one small database, and checks what still holds for any file:
// texts are runs of the file's own bytes, and the export writes no more
// lines than there are index slots inside the file. The sanitizer builds
// check the rest. The same file's bytes in memory, in a buffer of exactly
// their size, answer each query as the stream does, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ip_bytes_reader.h"
#include "ip_reader.h"
#include "qqwry/builder.h"
#include "qqwry/byte_writer.h"
#include "test_support.h"
#include "byte_string_std.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Ip(int a, int b, int c, int d)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
           static_cast<uint32_t>(d);
}

// Every form of the format occurs: texts in place, a country shared through
// REDIRECT_MODE_2, pairs shared through REDIRECT_MODE_1 (to fields that start
// in place and to fields that start with REDIRECT_MODE_2), shared locations,
// texts that begin with a mode byte, empty texts, GBK texts.
const std::vector<qqwry::Record> &Records()
{
    static const std::vector<qqwry::Record> records = {
        {Ip(0, 0, 0, 0), Ip(0, 255, 255, 255), "IANA", "reserved"},
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "\xD6\xD0\xB9\xFA", "\xB1\xB1\xBE\xA9"},
        {Ip(1, 0, 1, 0), Ip(1, 0, 1, 255), "\xD6\xD0\xB9\xFA", "CT"},
        {Ip(1, 0, 2, 0), Ip(1, 0, 2, 255), "\xD6\xD0\xB9\xFA", "\xB1\xB1\xBE\xA9"},
        {Ip(1, 0, 3, 0), Ip(1, 0, 3, 255), "\xD6\xD0\xB9\xFA", "CT"},
        {Ip(10, 0, 0, 0), Ip(10, 255, 255, 255), "IANA", "reserved"},
        {Ip(100, 64, 0, 0), Ip(100, 127, 255, 255), "\x01" "lead", "CT"},
        {Ip(127, 0, 0, 0), Ip(127, 255, 255, 255), "", ""},
        {Ip(192, 0, 2, 0), Ip(192, 0, 2, 255), "TEST-NET-1", "\x02" "lead"},
        {Ip(255, 255, 255, 0), Ip(255, 255, 255, 255), "IANA", "version"},
    };
    return records;
}

const Bytes &Intact()
{
    static const Bytes bytes = [] {
        Bytes out;
        std::string error;
        EXPECT_TRUE(qqwry::BuildDatabase(Records(), &out, &error)) << error;
        return out;
    }();
    return bytes;
}

uint32_t Read(const Bytes &file, uint64_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= static_cast<uint32_t>(at + i < file.size() ? file[at + i] : 0xFF) << (8 * i);
    }
    return v;
}

uint32_t TextLength(const Bytes &file, uint32_t at)
{
    uint32_t n = 0;
    while (at + n < file.size() && file[at + n] != 0) {
        ++n;
    }
    return n;
}

// The offsets of the intact file that hold 3-byte offsets: each index
// record's data offset, and each redirect's offset in the data records.
std::vector<uint32_t> OffsetFields()
{
    const Bytes &file = Intact();
    const uint32_t first = Read(file, 0, 4);
    const uint32_t last = Read(file, 4, 4);
    std::vector<uint32_t> fields;
    for (uint32_t at = first; at <= last; at += 7) {
        fields.push_back(at + 4);
        uint32_t record = Read(file, at + 4, 3);
        uint32_t country = record + 4;
        uint32_t location;
        if (file[country] == 1) {
            fields.push_back(country + 1);
            uint32_t target = Read(file, country + 1, 3);
            if (file[target] == 2) {
                fields.push_back(target + 1);
                location = target + 4;
            } else {
                location = target + TextLength(file, target) + 1;
            }
        } else if (file[country] == 2) {
            fields.push_back(country + 1);
            location = country + 4;
        } else {
            location = country + TextLength(file, country) + 1;
        }
        if (file[location] == 1 || file[location] == 2) {
            fields.push_back(location + 1);
        }
    }
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    return fields;
}

const uint32_t kIps[] = {
    0, Ip(0, 1, 2, 3), Ip(1, 0, 0, 0), Ip(1, 0, 1, 7), Ip(1, 0, 2, 255), Ip(10, 1, 1, 1), Ip(100, 64, 0, 1),
    Ip(127, 0, 0, 1), Ip(192, 0, 2, 1), Ip(255, 255, 255, 0), 0xFFFFFFFFu,
};
const char *const kTexts[] = {"0.0.0.0", "1.0.1.7", "192.0.2.1", "255.255.255.255", ".1.2.3.4", "99999999999"};

// A text a reader hands out is a run of the file's bytes: nothing else can
// have put it there.
bool FromFile(const std::string &text, const std::string &file)
{
    return text.size() <= file.size() && file.find(text) != std::string::npos;
}

class DamagedDb : public ::testing::Test {
protected:
    // Lookups and a whole export on file. With the header intact, a search
    // must also stay on the index's records, whatever the index holds.
    ::testing::AssertionResult Exercise(const Bytes &file, bool headerIntact = false)
    {
        kvo_test::WriteFile(m_db, file);
        CIpReader finder;
        if (!finder.Open(m_db.c_str())) {
            return ::testing::AssertionFailure() << "the file did not open";
        }
        const std::string bytes(file.begin(), file.end());
        const uint32_t first = Read(file, 0, 4);
        const uint32_t last = Read(file, 4, 4);
        CByteString country;
        CByteString location;
        for (uint32_t ip : kIps) {
            finder.GetAddressByIp(ip, country, location);
            if (!FromFile(ToStdString(country), bytes) || !FromFile(ToStdString(location), bytes)) {
                return ::testing::AssertionFailure() << "address " << ip << ": texts of " << country.size()
                                                     << " and " << location.size() << " bytes are not runs of the "
                                                     << file.size() << "-byte file";
            }
            uint32_t found = finder.SearchIp(ip, 0, 0);
            if (headerIntact && !(found >= first && found <= last && (found - first) % 7 == 0)) {
                return ::testing::AssertionFailure() << "address " << ip << ": search found offset " << found
                                                     << ", not a record of the index " << first << ".." << last;
            }
        }
        for (const char *text : kTexts) {
            CByteString byValueCountry;
            CByteString byValueLocation;
            finder.GetAddressByIp(finder.IpString2IpValue(text), byValueCountry, byValueLocation);
            country = ToByteString("stale");
            location = ToByteString("stale");
            finder.GetAddressByIp(text, country, location);
            if (country != byValueCountry || location != byValueLocation) {
                return ::testing::AssertionFailure() << text << ": the text lookup differs from the value lookup";
            }
        }

        // The export visits index slots from the first index offset on and
        // never one that starts beyond the end of the file. A line holds two
        // dotted addresses (15 characters at most), three tabs, a line feed
        // and two texts no longer than the file.
        const uint64_t slots = first < file.size() ? (file.size() - first + 6) / 7 : 0;
        const uint64_t lines = finder.OutputData(m_out.c_str(), 0, 0);
        const uint64_t exported = kvo_test::ReadFile(m_out).size();
        if (lines > slots || exported > lines * (2 * 15 + 4 + 2 * file.size())) {
            return ::testing::AssertionFailure() << "the export wrote " << lines << " lines (" << exported
                                                 << " bytes); the file has " << slots << " index slots";
        }
        return SameFromMemory(file, finder, first, last);
    }

    // The queries of Exercise, and the numbers, texts and runs at the
    // offsets where the file's parts begin and end, asked of the stream and
    // of the bytes in memory: the answers must be the same.
    ::testing::AssertionResult SameFromMemory(const Bytes &file, const CIpReader &stream, uint32_t first,
                                              uint32_t last)
    {
        // Exactly the file's bytes on the heap, where a read past them is
        // the sanitizers' to see.
        const std::unique_ptr<uint8_t[]> span = std::make_unique<uint8_t[]>(std::max<size_t>(file.size(), 1));
        std::copy(file.begin(), file.end(), span.get());
        CIpBytesReader memory;
        if (!memory.Attach(span.get(), file.size()) || !memory.IsOpen()) {
            return ::testing::AssertionFailure() << "the bytes were not taken";
        }
        const uint32_t size = static_cast<uint32_t>(file.size());
        if (memory.RecordCount() != stream.RecordCount()) {
            return ::testing::AssertionFailure() << "record count " << memory.RecordCount() << " from memory, "
                                                 << stream.RecordCount() << " from the stream";
        }
        for (uint32_t ip : kIps) {
            CByteString streamTexts[2];
            CByteString memoryTexts[2];
            uint32_t streamIndex = 0;
            uint32_t memoryIndex = 0;
            IndexRecord streamRecord;
            IndexRecord memoryRecord;
            stream.GetAddressByIp(ip, streamTexts[0], streamTexts[1], &streamIndex, &streamRecord);
            memory.GetAddressByIp(ip, memoryTexts[0], memoryTexts[1], &memoryIndex, &memoryRecord);
            if (streamTexts[0] != memoryTexts[0] || streamTexts[1] != memoryTexts[1] || streamIndex != memoryIndex ||
                streamRecord.ipValueStart != memoryRecord.ipValueStart ||
                streamRecord.ipValueEnd != memoryRecord.ipValueEnd ||
                streamRecord.ulRecordOffset != memoryRecord.ulRecordOffset ||
                stream.SearchIp(ip, first, last) != memory.SearchIp(ip, first, last)) {
                return ::testing::AssertionFailure() << "address " << ip << " is answered otherwise from memory";
            }
        }
        for (uint32_t at : {0u, 4u, first, first + 4, last, last + 4, last + 7, size - 4, size - 3, size - 1, size,
                            size + 1, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
            CByteString streamText;
            CByteString memoryText;
            CByteString streamTexts[2];
            CByteString memoryTexts[2];
            uint8_t streamRun[16];
            uint8_t memoryRun[16];
            const uint32_t streamGot = stream.ReadRun(at, streamRun, sizeof(streamRun));
            const uint32_t memoryGot = memory.ReadRun(at, memoryRun, sizeof(memoryRun));
            stream.GetAddressByOffset(at, streamTexts[0], streamTexts[1]);
            memory.GetAddressByOffset(at, memoryTexts[0], memoryTexts[1]);
            if (stream.GetValue4(at) != memory.GetValue4(at) || stream.GetValue3(at) != memory.GetValue3(at) ||
                stream.GetString(streamText, at) != memory.GetString(memoryText, at) || streamText != memoryText ||
                streamGot != memoryGot || !std::equal(streamRun, streamRun + streamGot, memoryRun) ||
                streamTexts[0] != memoryTexts[0] || streamTexts[1] != memoryTexts[1]) {
                return ::testing::AssertionFailure() << "offset " << at << " reads otherwise from memory";
            }
        }
        const std::string streamOut = m_dir.file("stream.tsv");
        const std::string memoryOut = m_dir.file("memory.tsv");
        const uint32_t streamLines = stream.OutputData(streamOut.c_str(), 0, 0);
        const uint32_t memoryLines = memory.OutputData(memoryOut.c_str(), 0, 0);
        if (streamLines != memoryLines || kvo_test::ReadFile(streamOut) != kvo_test::ReadFile(memoryOut)) {
            return ::testing::AssertionFailure() << "the export from memory differs (" << memoryLines << " lines, "
                                                 << streamLines << " from the stream)";
        }
        char streamFault[256] = "";
        char memoryFault[256] = "";
        if (stream.CheckHeader(streamFault, sizeof(streamFault)) != memory.CheckHeader(memoryFault, sizeof(memoryFault)) ||
            std::string(streamFault) != memoryFault) {
            return ::testing::AssertionFailure() << "the load check from memory says \"" << memoryFault
                                                 << "\", from the stream \"" << streamFault << "\"";
        }
        if (memory.ReadFailed() || stream.ReadFailed()) {
            return ::testing::AssertionFailure() << "a read failed";
        }
        return ::testing::AssertionSuccess();
    }

    kvo_test::TempDir m_dir;
    std::string m_db = m_dir.file("qqwry.dat");
    std::string m_out = m_dir.file("export.tsv");
};

TEST_F(DamagedDb, IntactFileAnswersEveryRecord)
{
    const Bytes &file = Intact();
    ASSERT_TRUE(Exercise(file));
    kvo_test::WriteFile(m_db, file);
    CIpReader finder;
    ASSERT_TRUE(finder.Open(m_db.c_str()));
    EXPECT_EQ(finder.OutputData(m_out.c_str(), 0, 0), Records().size());
    for (const qqwry::Record &r : Records()) {
        CByteString country;
        CByteString location;
        finder.GetAddressByIp(r.end, country, location);
        EXPECT_EQ(country, r.country);
        EXPECT_EQ(location, r.location);
    }
}

TEST_F(DamagedDb, EveryTruncation)
{
    const Bytes &file = Intact();
    for (size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE("truncated to " + std::to_string(length) + " of " + std::to_string(file.size()) + " bytes");
        ASSERT_TRUE(Exercise(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length))));
    }
}

// Every header byte, and every third byte after it: with 7-byte index
// records that reaches each position of a record in some record, and in the
// data records texts, mode bytes and offsets alike. (The offsets themselves
// get their worst values in the next tests.)
TEST_F(DamagedDb, SingleByteChanges)
{
    const Bytes &file = Intact();
    for (uint32_t at = 0; at < file.size(); at += at < 8 ? 1 : 3) {
        for (uint8_t value : {0x00, 0x01, 0x02, 0xFF}) {
            if (file[at] == value) {
                continue;
            }
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            Bytes damaged = file;
            damaged[at] = value;
            ASSERT_TRUE(Exercise(damaged, at >= 8));
        }
    }
}

TEST_F(DamagedDb, HeaderOffsetsAnywhere)
{
    const Bytes &file = Intact();
    const uint32_t first = Read(file, 0, 4);
    const uint32_t last = Read(file, 4, 4);
    const uint32_t size = static_cast<uint32_t>(file.size());
    const struct {
        uint32_t first;
        uint32_t last;
    } headers[] = {
        {0xFFFFFFF9u, 0xFFFFFFFFu},  // the index at the very top
        {0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFF0u, 0xFFFFFFFEu},  // just past the last record wraps to 5
        {first, 0xFFFFFFF9u},        // the last record 4 GiB away: billions of records
        {first, 0xFFFFFFFFu},        // just past it wraps below the first
        {0x7FFFFFFFu, 0x80000000u},  // across 2^31, where a 32-bit long turns negative
        {0x80000000u, 0x80000007u},
        {last, first},               // reversed
        {0, 0},                      // the index on the header
        {1, 2},                      // misaligned, inside the header
        {first + 1, last - 1},       // misaligned, inside the index
        {size, size + 70},           // just past the end of the file
        {size - 3, size + 4},        // the first record cut by the end of the file
    };
    for (const auto &h : headers) {
        SCOPED_TRACE("header " + std::to_string(h.first) + ", " + std::to_string(h.last));
        Bytes damaged = file;
        qqwry::ByteWriter(&damaged).At(0).U32(h.first).U32(h.last);
        ASSERT_TRUE(Exercise(damaged));
    }
}

TEST_F(DamagedDb, OffsetsIntoTheHeaderOrPastTheEnd)
{
    const Bytes &file = Intact();
    const uint32_t size = static_cast<uint32_t>(file.size());
    const std::vector<uint32_t> fields = OffsetFields();
    // Every index record's data offset and every redirect of the file.
    ASSERT_GE(fields.size(), Records().size() + 4);
    for (uint32_t field : fields) {
        for (uint32_t value : {0u, 1u, 4u, 7u, size - 1, size, size + 1, 0xFFFFFFu}) {
            SCOPED_TRACE("offset field at " + std::to_string(field) + " set to " + std::to_string(value));
            Bytes damaged = file;
            qqwry::ByteWriter(&damaged).At(field).U24(value);
            ASSERT_TRUE(Exercise(damaged));
        }
    }
}

// A data record beyond the end reads as bytes that cannot be read: no mode
// byte, and texts that end at once.
TEST_F(DamagedDb, DataRecordPastTheEndGivesEmptyTexts)
{
    Bytes damaged = Intact();
    const uint32_t first = Read(damaged, 0, 4);
    qqwry::ByteWriter(&damaged).At(first + 7 + 4).U24(0xFFFFFFu);  // the second record, 1.0.0.0
    kvo_test::WriteFile(m_db, damaged);
    CIpReader finder;
    ASSERT_TRUE(finder.Open(m_db.c_str()));
    CByteString country = ToByteString("stale");
    CByteString location = ToByteString("stale");
    finder.GetAddressByIp(Ip(1, 0, 0, 9), country, location);
    EXPECT_EQ(country, "");
    EXPECT_EQ(location, "");
    EXPECT_EQ(finder.OutputData(m_out.c_str(), 0, 0), Records().size());
}

}  // namespace
