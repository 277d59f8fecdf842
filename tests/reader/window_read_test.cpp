// The index search and the record resolution read through a window of a
// few KiB: the search finishes inside one read of its last interval, and a
// record's fields come from one read of the block around them. What a window
// can get wrong is where it ends: the interval at the very end of the file,
// an index that the header runs past the end (its bytes read as 0xFF), an
// index out of order (the search must still take the very same probes), a
// text that crosses a window's edge or outlasts it, a field astride a block.
// Every answer is held to the in-memory model, which reads byte by byte;
// the lookups are asked of the reader over the same bytes in memory too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "byte_string_std.h"
#include "db_image.h"
#include "ip_bytes_reader.h"
#include "ip_reader.h"
#include "qqwry/builder.h"
#include "reader_model.h"
#include "record_generator.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvo_test::DbImage;
using kvo_test::OpenedDb;
using kvo_test::ReaderModel;

// A sound database whose index spans several windows.
const Bytes &Sound()
{
    static const Bytes bytes = kvo_test::VariedDatabase(3000);
    return bytes;
}

uint32_t Word(const Bytes &bytes, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
        v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    }
    return v;
}

// Addresses that reach every record of an index laid out like the sound
// one's: each start address and the one below it, the ends of the address
// space and some drawn at random.
std::vector<uint32_t> Addresses(const Bytes &bytes)
{
    std::vector<uint32_t> ips = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const uint32_t first = Word(bytes, 0);
    const uint32_t last = Word(bytes, 4);
    for (uint64_t at = first; at <= last && at + 4 <= bytes.size(); at += 7) {
        const uint32_t start = Word(bytes, static_cast<size_t>(at));
        ips.push_back(start);
        ips.push_back(start - 1);
    }
    std::mt19937 engine(11);
    for (int i = 0; i < 500; ++i) {
        ips.push_back(static_cast<uint32_t>(engine()));
    }
    return ips;
}

// The search's result and the texts of every address are the model's,
// read through the stream's windows and from the same bytes in memory.
void ExpectLookupsLikeModel(const Bytes &bytes, const std::vector<uint32_t> &ips, const std::string &what)
{
    SCOPED_TRACE(what);
    OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    const Bytes span(bytes);  // exactly the file's bytes, for the sanitizers
    CIpBytesReader memory;
    ASSERT_TRUE(memory.Attach(span.data(), span.size()));
    const ReaderModel model(bytes);
    for (CIpReader *reader : {&db.finder(), static_cast<CIpReader *>(&memory)}) {
        SCOPED_TRACE(reader == &memory ? "from memory" : "from the stream");
        CByteString country, location;
        std::string expectedCountry, expectedLocation;
        size_t mismatches = 0;
        for (uint32_t ip : ips) {
            const uint32_t found = reader->SearchIp(ip);
            reader->GetAddressByIp(ip, country, location);
            model.Lookup(ip, expectedCountry, expectedLocation);
            // The lookup that gives its record too, as ReadIndexRecord reads it.
            CByteString country2, location2;
            uint32_t index = 0;
            IndexRecord record;
            reader->GetAddressByIp(ip, country2, location2, &index, &record);
            const uint32_t data = model.Number(found + 4, 3);
            const bool sameRecord = index == found && record.ipValueStart == model.Number(found, 4) &&
                                    record.ulRecordOffset == data && record.ipValueEnd == model.Number(data, 4) &&
                                    country2 == country && location2 == location;
            if (found != model.Search(ip) || country != expectedCountry || location != expectedLocation ||
                !sameRecord) {
                ADD_FAILURE() << "address " << ip << ": record " << found << " where the model finds "
                              << model.Search(ip);
                if (++mismatches == 5) {
                    return;
                }
            }
        }
    }
}

TEST(WindowRead, SoundIndexOverManyWindows)
{
    const Bytes &bytes = Sound();
    ASSERT_GT(Word(bytes, 4) - Word(bytes, 0), 16384u) << "the index must span more than one window";
    // The index is the last thing in the file: the last interval of many
    // searches ends with the file.
    ASSERT_EQ(Word(bytes, 4) + 7, bytes.size());
    ExpectLookupsLikeModel(bytes, Addresses(bytes), "sound");
}

// The header still names the whole index, but the file ends inside it: the
// probes and the interval read past the end find 0xFF bytes, inside a record,
// on a record's boundary, and a window or more before the named end.
TEST(WindowRead, IndexRunsPastTheEnd)
{
    const Bytes &sound = Sound();
    const uint32_t first = Word(sound, 0);
    const uint32_t last = Word(sound, 4);
    const uint32_t cuts[] = {last + 6, last + 1, last, last - 3, last - 7 * 300, last - 7 * 1500 + 2,
                             first + 7 * 3 + 5, first + 2, first};
    for (uint32_t cut : cuts) {
        Bytes bytes(sound.begin(), sound.begin() + cut);
        ExpectLookupsLikeModel(bytes, Addresses(sound), "cut at " + std::to_string(cut));
    }
}

// Start addresses out of order: the result has no meaning, but it must be
// the record that the same probes reach.
TEST(WindowRead, IndexOutOfOrder)
{
    const Bytes &sound = Sound();
    const uint32_t first = Word(sound, 0);
    const uint32_t last = Word(sound, 4);
    std::mt19937 engine(5);
    struct Disorder {
        const char *name;
        uint32_t (*start)(uint32_t n, uint32_t records, std::mt19937 &engine);
    };
    const Disorder disorders[] = {
        {"reversed", [](uint32_t n, uint32_t records, std::mt19937 &) { return (records - n) * 4096u; }},
        {"random", [](uint32_t, uint32_t, std::mt19937 &e) { return static_cast<uint32_t>(e()); }},
        {"all equal", [](uint32_t, uint32_t, std::mt19937 &) { return 0x40000000u; }},
        {"sawtooth", [](uint32_t n, uint32_t, std::mt19937 &) { return (n % 97) * 0x01000000u; }},
    };
    const uint32_t records = (last - first) / 7 + 1;
    for (const Disorder &d : disorders) {
        Bytes bytes = sound;
        for (uint32_t n = 0; n < records; ++n) {
            const uint32_t v = d.start(n, records, engine);
            for (int i = 0; i < 4; ++i) {
                bytes[first + 7 * n + i] = static_cast<uint8_t>(v >> (8 * i));
            }
        }
        ExpectLookupsLikeModel(bytes, Addresses(bytes), d.name);
    }
}

// Bounds a caller may pass: equal, reversed, a span smaller than a record,
// spans ending with the file or past it, and spans wrapping past 2^32.
TEST(WindowRead, ExplicitBoundsLikeModel)
{
    const Bytes &bytes = Sound();
    OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    const ReaderModel model(bytes);
    const uint32_t first = Word(bytes, 0);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint32_t bounds[][2] = {
        {first, first},           {first + 70, first},        {first, first + 6},
        {first, first + 13},      {first, first + 14},        {first + 3, first + 8000},
        {size - 700, size},       {size - 7, size},           {size - 3, size + 9000},
        {size - 9000, size + 70}, {0xFFFFF000u, 0x00000100u}, {0xFFFFFFF0u, 0xFFFFFFFFu},
        {8, 0xFFFFFFFFu},         {first, 0x10},
    };
    for (const auto &b : bounds) {
        for (uint32_t ip : {0u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu, Word(bytes, b[0]), Word(bytes, size - 7)}) {
            EXPECT_EQ(db.finder().SearchIp(ip, b[0], b[1]), model.Search(ip, b[0], b[1]))
                << "bounds " << b[0] << ", " << b[1] << ", address " << ip;
        }
    }
}

// Fields and texts astride the edges a window has: the 4 KiB blocks the
// stream reads, the end of a lookup's 8 KiB window, the export's 1 KiB
// windows, the end of the file. Texts of every length around the edges,
// redirects into them and past the end of the file, mode bytes on either
// side of a block's end; one text longer than any window, ending in the
// last block; a text that runs into the end of the file.
DbImage AstrideWindowEdges()
{
    DbImage image;
    std::mt19937 engine(3);
    image.Size(20000);
    for (uint32_t at = 8; at < 20000; at += 1 + engine() % 61) {
        switch (engine() % 6) {
        case 0:
            image.U8(at, REDIRECT_MODE_1).U24(at + 1, engine() % 24000);
            break;
        case 1:
            image.U8(at, REDIRECT_MODE_2).U24(at + 1, engine() % 24000);
            break;
        case 2:
            image.U8(at, 0);
            break;
        default:
            image.U8(at, static_cast<uint8_t>(0x20 + engine() % 200));
            break;
        }
    }
    image.Bytes(3000, Bytes(12000, 'W')).U8(15000, 0);
    image.Unterminated(19990, "to the end");
    return image;
}

// Every offset of the image resolved as a record and held to the model, so
// each field meets each edge.
TEST(WindowRead, RecordsAstrideWindowEdges)
{
    DbImage image = AstrideWindowEdges();
    image.Header(19000, 19007);

    const Bytes &bytes = image.bytes();
    OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    const ReaderModel model(bytes);
    CByteString country, location;
    std::string expectedCountry, expectedLocation;
    size_t mismatches = 0;
    for (uint32_t at = 0; at < bytes.size() + 16 && mismatches < 5; ++at) {
        db.finder().GetAddressByOffset(at, country, location);
        model.Resolve(at, expectedCountry, expectedLocation);
        if (country != expectedCountry || location != expectedLocation) {
            ADD_FAILURE() << "record at " << at;
            ++mismatches;
        }
    }
    for (uint32_t at : {0xFFFFFFF0u, 0xFFFFFFFBu, 0xFFFFFFFFu}) {
        db.finder().GetAddressByOffset(at, country, location);
        model.Resolve(at, expectedCountry, expectedLocation);
        EXPECT_EQ(country, expectedCountry) << at;
        EXPECT_EQ(location, expectedLocation) << at;
    }
}

// The export resolves its records through a pool of small windows, the
// least recently used read anew: an index whose records lead to every
// offset of the image, in order, must export as the model does. Inside the
// long text every 97th offset does: each of those records writes the rest
// of it.
TEST(WindowRead, ExportAstrideWindowEdges)
{
    std::vector<uint32_t> offsets;
    for (uint32_t at = 0; at < 20000; at += (at >= 3000 && at < 14990) ? 97 : 1) {
        offsets.push_back(at);
    }
    // And the last bytes of the file, now the index's, and past them.
    const uint32_t first = 20000;
    const uint32_t records = static_cast<uint32_t>(offsets.size()) + 16;
    const uint32_t end = first + 7 * records;
    for (uint32_t at = end - 12; at < end + 4; ++at) {
        offsets.push_back(at);
    }
    DbImage image = AstrideWindowEdges();
    for (uint32_t n = 0; n < records; ++n) {
        image.IndexRecord(first + 7 * n, n, offsets[n]);
    }
    image.Header(first, first + 7 * (records - 1));

    const Bytes &bytes = image.bytes();
    OpenedDb db(bytes);
    ASSERT_TRUE(db.opened());
    const ReaderModel model(bytes);
    const std::string expectedPath = db.scratch("model.tsv");
    FILE *fp = fopen(expectedPath.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(model.Export(fp, 0, 0), records);
    ASSERT_EQ(fclose(fp), 0);

    const std::string path = db.scratch("reader.tsv");
    EXPECT_EQ(db.finder().OutputData(path.c_str(), 0, 0), records);
    const std::string actual = kvo_test::ReadFile(path);
    const std::string expected = kvo_test::ReadFile(expectedPath);
    const size_t same = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
                        actual.begin();
    EXPECT_EQ(same, expected.size()) << "the export parts from the model's at byte " << same << " of "
                                     << expected.size() << ": ..." << actual.substr(same, 60);
}

}  // namespace
