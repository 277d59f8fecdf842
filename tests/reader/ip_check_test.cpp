// The load check: sound files pass, whatever their size; each kind of
// unusable file is named, in a text that fits the extension's log line.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "db_image.h"
#include "ip_check.h"
#include "ip_reader.h"
#include "qqwry/builder.h"
#include "test_support.h"

namespace {

using kvo_test::DbImage;

// The check's verdict on a file: empty for a pass, else the fault text.
std::string FaultOf(const std::string &path)
{
    char szFault[IP_CHECK_FAULT_LENGTH];
    memset(szFault, 'x', sizeof(szFault));
    if (CheckIpDataFile(path.c_str(), szFault, sizeof(szFault))) {
        return std::string();
    }
    EXPECT_NE(memchr(szFault, '\0', sizeof(szFault)), nullptr);
    return szFault;
}

std::string FaultOfBytes(const std::vector<uint8_t> &bytes)
{
    kvo_test::TempDir dir;
    kvo_test::WriteFile(dir.file("qqwry.dat"), bytes);
    return FaultOf(dir.file("qqwry.dat"));
}

TEST(IpCheck, SoundFilesPass)
{
    std::vector<uint8_t> built;
    std::string error;
    ASSERT_TRUE(qqwry::BuildDatabase({{0x01000000u, 0x010000FFu, "A", "B"}, {0x02000000u, 0xFFFFFFFFu, "C", ""}},
                                     &built, &error))
        << error;
    const std::vector<std::vector<uint8_t>> files = {
        built,
        // One record whose data lies before its index: 22 bytes in all.
        DbImage().Header(0x10, 0x10).U32(8, 0x010000FFu).Text(12, "AB").IndexRecord(0x10, 0x01000000u, 8).bytes(),
        // The index at offset 8, data after it; bytes after the index.
        DbImage().Header(8, 15).IndexRecord(8, 0, 0x20).IndexRecord(15, 0x01000000u, 0x20).U32(0x20, 0xFFFFFFFFu)
            .Text(0x24, "X").Text(0x26, "").Size(0x40).bytes(),
    };
    for (const std::vector<uint8_t> &bytes : files) {
        EXPECT_EQ(FaultOfBytes(bytes), "") << bytes.size() << " bytes";
    }
}

TEST(IpCheck, EachUnusableFileIsNamed)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "it is 0 bytes long, shorter than its 8-byte header"},
        {"header cut", {0x10, 0, 0, 0, 0x10, 0, 0}, "it is 7 bytes long, shorter than its 8-byte header"},
        {"index inside the header", DbImage().Header(4, 4).Size(16).bytes(),
         "its index starts inside its 8-byte header (at 0x4)"},
        {"index reversed", DbImage().Header(0x17, 0x10).Size(0x1E).bytes(),
         "its index ends (0x10) before it starts (0x17)"},
        {"last record one byte short", DbImage().Header(0x10, 0x17).Size(0x1D).bytes(),
         "its index lies outside the file (29 bytes)"},
        {"index far beyond the file", DbImage().Header(100000, 100007).Size(0x40).bytes(),
         "its index lies outside the file (64 bytes)"},
        // 64-bit sums: an index at the top of 32 bits does not wrap into the file.
        {"index at the top of 32 bits", DbImage().Header(0xFFFFFFF9u, 0xFFFFFFF9u).Size(0x40).bytes(),
         "its index lies outside the file (64 bytes)"},
        {"index not whole records", DbImage().Header(0x10, 0x18).Size(0x20).bytes(),
         "its index (0x10 to 0x18) is not a whole number of 7-byte records"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FaultOfBytes(c.bytes), c.fault) << c.name;
    }

    kvo_test::TempDir dir;
    EXPECT_EQ(FaultOf(dir.path().string()), "it is a directory, not a file");
    EXPECT_EQ(FaultOf(dir.file("missing.dat")), "it cannot be found");
#if !defined(_WIN32)
    // The library may not ask stat() (see ip_check.cpp): a device is known
    // by what it reads as, here an empty file.
    EXPECT_EQ(FaultOf("/dev/null"), "it is 0 bytes long, shorter than its 8-byte header");
#endif
    char szFault[IP_CHECK_FAULT_LENGTH];
    EXPECT_FALSE(CheckIpDataFile(NULL, szFault, sizeof(szFault)));
    EXPECT_FALSE(CheckIpDataFile(dir.path().string().c_str(), NULL, 0));
}

// The load checks the stream it opened: the same verdict, in the same words,
// as the check of the path, for every damaged file and for a sound one; and
// after a check the sound file answers as before it.
TEST(IpCheck, ReaderChecksItsOwnStreamAsThePathIsChecked)
{
    std::vector<uint8_t> good;
    std::vector<qqwry::Record> records;
    for (uint32_t i = 0; i < 16; ++i) {
        records.push_back({i << 24, (i << 24) | 0xFFFFFFu, "C" + std::to_string(i), i % 2 ? "L" : ""});
    }
    std::string error;
    ASSERT_TRUE(qqwry::BuildDatabase(records, &good, &error)) << error;
    std::vector<kvo_test::DamagedFile> files = kvo_test::DamagedFiles(good);
    files.push_back({"sound", good, false, "", ""});

    for (const kvo_test::DamagedFile &file : files) {
        SCOPED_TRACE(file.name);
        kvo_test::TempDir dir;
        const std::string path = dir.file("qqwry.dat");
        if (file.directory) {
            std::filesystem::create_directory(path);
        } else {
            kvo_test::WriteFile(path, file.bytes);
        }
        CIpReader reader;
        if (!reader.Open(path.c_str())) {
            EXPECT_TRUE(file.directory);  // Windows will not open a directory
            continue;
        }
        char szFault[IP_CHECK_FAULT_LENGTH];
        memset(szFault, 'x', sizeof(szFault));
        const bool sound = reader.CheckHeader(szFault, sizeof(szFault));
        EXPECT_EQ(sound ? std::string() : std::string(szFault), FaultOf(path));
        EXPECT_EQ(sound, file.loadFault.empty());
        if (!sound) {
            EXPECT_EQ(std::string(szFault), file.loadFault);
            continue;
        }
        // What the extension answers from: the header, then the first and
        // the last record.
        const bool answerable = reader.CheckAnswerable(szFault, sizeof(szFault));
        EXPECT_EQ(answerable ? std::string() : std::string(szFault), file.answerFault);
        for (size_t i = 0; i < records.size() && file.name == "sound"; ++i) {
            CByteString country;
            CByteString location;
            reader.GetAddressByIp(records[i].start + 5, country, location);
            EXPECT_EQ(std::string(country.data(), country.size()), records[i].country) << i;
            EXPECT_EQ(std::string(location.data(), location.size()), records[i].location) << i;
        }
    }

    CIpReader closed;
    char szFault[IP_CHECK_FAULT_LENGTH];
    EXPECT_FALSE(closed.CheckHeader(szFault, sizeof(szFault)));
    EXPECT_STREQ(szFault, "no file was opened");
}

#if !defined(_WIN32)
// What the load checks is the file it reads from, not whatever the path
// names a moment later. (Windows will not rename over an open file.)
TEST(IpCheck, ReaderChecksTheFileItOpenedNotThePath)
{
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(qqwry::BuildDatabase({{0x01000000u, 0x010000FFu, "A", "B"}}, &good, &error)) << error;
    kvo_test::TempDir dir;
    const std::string path = dir.file("qqwry.dat");
    const std::string empty = dir.file("empty.dat");
    kvo_test::WriteFile(path, good);
    kvo_test::WriteFile(empty, std::vector<uint8_t>());

    CIpReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    std::filesystem::rename(empty, path);
    char szFault[IP_CHECK_FAULT_LENGTH];
    EXPECT_TRUE(reader.CheckHeader(szFault, sizeof(szFault))) << szFault;
    EXPECT_EQ(FaultOf(path), "it is 0 bytes long, shorter than its 8-byte header");

    // And the other way round: a sound file renamed over a damaged one.
    const std::string sound = dir.file("sound.dat");
    kvo_test::WriteFile(sound, good);
    CIpReader damaged;
    ASSERT_TRUE(damaged.Open(path.c_str()));
    std::filesystem::rename(sound, path);
    EXPECT_FALSE(damaged.CheckHeader(szFault, sizeof(szFault)));
    EXPECT_STREQ(szFault, "it is 0 bytes long, shorter than its 8-byte header");
    EXPECT_EQ(FaultOf(path), "");
}
#endif

TEST(IpCheck, HeaderCheckMatchesTheFileCheck)
{
    const std::vector<uint8_t> bytes = DbImage().Header(0x10, 0x17).Size(0x1D).bytes();
    char szFault[IP_CHECK_FAULT_LENGTH];
    EXPECT_FALSE(CheckIpDataHeader(bytes.data(), 8, bytes.size(), szFault, sizeof(szFault)));
    EXPECT_EQ(std::string(szFault), FaultOfBytes(bytes));
    // The same header, the file grown to hold the last record.
    EXPECT_TRUE(CheckIpDataHeader(bytes.data(), 8, bytes.size() + 1, szFault, sizeof(szFault)));
    // Fewer header bytes than the size claims: the header was not read.
    EXPECT_FALSE(CheckIpDataHeader(bytes.data(), 5, bytes.size(), szFault, sizeof(szFault)));
    EXPECT_STREQ(szFault, "its header cannot be read");
}

TEST(IpCheck, MessageNamesThePathTheFaultAndWhatToDo)
{
    char szMessage[512];
    FormatIpDataDamage(szMessage, sizeof(szMessage), "/srv/csgo/addons/sourcemod/configs/kvo_ipdata/qqwry.dat",
                       "its index lies outside the file (100000 bytes)");
    EXPECT_STREQ(szMessage,
                 "qqwry.dat at \"/srv/csgo/addons/sourcemod/configs/kvo_ipdata/qqwry.dat\" is damaged: its index lies "
                 "outside the file (100000 bytes); every lookup will return empty texts. Check it with ipdb verify.");

    // Cut to the buffer, always terminated; a fault cut likewise.
    char szShort[12];
    memset(szShort, 'x', sizeof(szShort));
    FormatIpDataDamage(szShort, sizeof(szShort), "/p", "f");
    EXPECT_STREQ(szShort, "qqwry.dat a");
    char szFault[10];
    EXPECT_FALSE(CheckIpDataHeader(NULL, 0, 0, szFault, sizeof(szFault)));
    EXPECT_STREQ(szFault, "it is 0 b");
    // A file larger than 4 GiB: sizes and offsets keep their 64 bits.
    char szLong[IP_CHECK_FAULT_LENGTH];
    EXPECT_FALSE(CheckIpDataHeader(DbImage().Header(0x10000000u, 0xFFFFFFF1u).bytes().data(), 8,
                                   0xFFFFFFFFFFFFFFFFull, szLong, sizeof(szLong)));
    EXPECT_STREQ(szLong, "its index (0x10000000 to 0xFFFFFFF1) is not a whole number of 7-byte records");
    EXPECT_TRUE(CheckIpDataHeader(DbImage().Header(0x10, 0x10).bytes().data(), 8, 12345678901ull, szLong,
                                  sizeof(szLong)));
    EXPECT_FALSE(CheckIpDataHeader(DbImage().Header(0xFFFFFFFFu, 0xFFFFFFFFu).bytes().data(), 8, 0x100000005ull,
                                   szLong, sizeof(szLong)));
    EXPECT_STREQ(szLong, "its index lies outside the file (4294967301 bytes)");
}

}  // namespace
