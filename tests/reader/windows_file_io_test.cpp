// Stream positioning in the Windows build, where long is 32 bits: every
// 32-bit offset must reach its byte, or read as a byte that cannot be read.
// The large files are sparse, so they cost no disk space.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ip_reader.h"
#include "qqwry/byte_writer.h"
#include "test_support.h"
#include "byte_string_std.h"

namespace {

struct Patch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

// A file of nSize bytes, zero except for the patches. False when the
// filesystem cannot hold it.
bool WriteSparseFile(const std::string &path, uint64_t nSize, const std::vector<Patch> &patches)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD dwIgnored = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &dwIgnored, NULL);
    bool bOk = true;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(nSize);
    bOk = bOk && SetFilePointerEx(h, li, NULL, FILE_BEGIN) && SetEndOfFile(h);
    for (const Patch &p : patches) {
        li.QuadPart = static_cast<LONGLONG>(p.offset);
        DWORD dwWritten = 0;
        bOk = bOk && SetFilePointerEx(h, li, NULL, FILE_BEGIN) &&
              WriteFile(h, p.bytes.data(), static_cast<DWORD>(p.bytes.size()), &dwWritten, NULL) &&
              dwWritten == p.bytes.size();
    }
    CloseHandle(h);
    return bOk;
}

std::vector<uint8_t> DataRecord(uint32_t ulEnd, const std::string &country, const std::string &location)
{
    return qqwry::ByteWriter().U32(ulEnd).Text(country).Text(location).Written();
}

// A 4 GiB file whose index lies above 2^31, where a 32-bit long turns
// negative, and whose last bytes sit just below 2^32.
TEST(WindowsFileOffsets, PositionsAboveTwoGigabytes)
{
    kvo_test::TempDir dir;
    const std::string path = dir.file("big.dat");
    const uint32_t ulIndex = 0x80000000u;
    const std::vector<uint8_t> index = qqwry::ByteWriter().U32(0x00000000u).U24(8).U32(0x0A000000u).U24(64).Written();
    const std::vector<Patch> patches = {
        {0, qqwry::ByteWriter().U32(ulIndex).U32(ulIndex + 7).Written()},
        {8, DataRecord(0x09FFFFFFu, "low-country", "low-location")},
        {64, DataRecord(0xFFFFFFFFu, "high-country", "high-location")},
        {ulIndex, index},
        {0xFFFFFFFAull, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
    };
    if (!WriteSparseFile(path, 0x100000000ull, patches)) {
        GTEST_SKIP() << "this filesystem cannot hold a sparse 4 GiB file";
    }

    CIpReader finder;
    ASSERT_TRUE(finder.Open(path.c_str()));
    EXPECT_EQ(finder.SearchIp(0x01020304u), ulIndex);
    EXPECT_EQ(finder.SearchIp(0x0A000001u), ulIndex + 7);

    const struct {
        const char *ip;
        const char *country;
        const char *location;
    } lookups[] = {
        {"1.2.3.4", "low-country", "low-location"},
        {"10.0.0.1", "high-country", "high-location"},
        {"255.255.255.255", "high-country", "high-location"},
    };
    for (const auto &l : lookups) {
        SCOPED_TRACE(l.ip);
        CByteString country;
        CByteString location;
        finder.GetAddressByIp(l.ip, country, location);
        EXPECT_EQ(country, l.country);
        EXPECT_EQ(location, l.location);
    }

    // The last bytes of the file, then past its end: those bytes read 0xFF.
    EXPECT_EQ(finder.GetValue4(0xFFFFFFFAu), 0x44332211u);
    EXPECT_EQ(finder.GetValue4(0xFFFFFFFCu), 0x66554433u);
    EXPECT_EQ(finder.GetValue4(0xFFFFFFFEu), 0xFFFF6655u);
    EXPECT_EQ(finder.GetValue3(0xFFFFFFFFu), 0xFFFF66u);
    CByteString str;
    EXPECT_EQ(finder.GetString(str, 0xFFFFFFFAu), 7u);
    EXPECT_EQ(str, "\x11\x22\x33\x44\x55\x66");
}

TEST(WindowsFileOffsets, OffsetsNearTheTopOfASmallFileReadAsUnreadable)
{
    kvo_test::TempDir dir;
    const std::string path = dir.file("small.dat");
    // A header that points the index just below 2^32, far past the end.
    std::vector<uint8_t> bytes = qqwry::ByteWriter().U32(0xFFFFFFF0u).U32(0xFFFFFFF9u).Written();
    bytes.resize(16, 0x41);
    kvo_test::WriteFile(path, bytes);

    CIpReader finder;
    ASSERT_TRUE(finder.Open(path.c_str()));
    for (uint32_t ulOffset : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(ulOffset);
        EXPECT_EQ(finder.GetValue4(ulOffset), 0xFFFFFFFFu);
        EXPECT_EQ(finder.GetValue3(ulOffset), 0xFFFFFFu);
        CByteString str = ToByteString("old");
        EXPECT_EQ(finder.GetString(str, ulOffset), 1u);
        EXPECT_EQ(str, "");
    }
    // A failed position must not leave the stream unusable.
    EXPECT_EQ(finder.GetValue4(8), 0x41414141u);

    for (const char *ip : {"0.0.0.0", "1.2.3.4", "255.255.255.255"}) {
        SCOPED_TRACE(ip);
        CByteString country = ToByteString("old");
        CByteString location = ToByteString("old");
        finder.GetAddressByIp(ip, country, location);
        EXPECT_EQ(country, "");
        EXPECT_EQ(location, "");
    }
}

}  // namespace

#endif
