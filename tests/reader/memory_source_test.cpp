// The reader over a database's bytes in memory (CIpBytesReader), as the
// tools use it: where the span ends, and how it is taken and let go beside
// the stream. That it answers every query as the stream does is held in
// damaged_db_test.cpp and window_read_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_string_std.h"
#include "db_image.h"
#include "ip_bytes_reader.h"
#include "test_support.h"

namespace {

using kvo_test::DbImage;

// One record whose location text runs to the end of the bytes, unterminated.
DbImage OpenEnded()
{
    DbImage image;
    image.Header(0x08, 0x08).IndexRecord(0x08, 0x00000000u, 0x0F).U32(0x0F, 0xFFFFFFFFu).Text(0x13, "CC");
    image.Unterminated(0x16, "LOC");
    return image;
}

TEST(MemorySource, BytesPastTheSpanReadAsPastAFile)
{
    const DbImage image = OpenEnded();
    const std::vector<uint8_t> span(image.bytes());  // exactly the bytes, for the sanitizers
    const uint32_t size = image.size();
    CIpBytesReader reader;
    ASSERT_TRUE(reader.Attach(span.data(), span.size()));

    CByteString country;
    CByteString location;
    reader.GetAddressByIp(0x01020304u, country, location);
    EXPECT_EQ(country, "CC");
    EXPECT_EQ(location, "LOC");

    // A number astride the end: the bytes that are there, then 0xFF.
    EXPECT_EQ(0xFFFF434Fu, reader.GetValue4(size - 2));
    EXPECT_EQ(0xFFFFFFFFu, reader.GetValue4(size));
    EXPECT_EQ(0xFFFFFFu, reader.GetValue3(0xFFFFFFFFu));
    // A text ends with the bytes, counted as if a terminator followed.
    CByteString text;
    EXPECT_EQ(4u, reader.GetString(text, 0x16));
    EXPECT_EQ(text, "LOC");
    EXPECT_EQ(1u, reader.GetString(text, size));
    EXPECT_EQ(text, "");
    // A run is cut where the bytes end.
    uint8_t run[8] = {0};
    EXPECT_EQ(2u, reader.ReadRun(size - 2, run, sizeof(run)));
    EXPECT_EQ('O', run[0]);
    EXPECT_EQ('C', run[1]);
    EXPECT_EQ(0u, reader.ReadRun(size + 5, run, sizeof(run)));
    EXPECT_FALSE(reader.ReadFailed());
}

TEST(MemorySource, NoBytesAtAll)
{
    CIpBytesReader reader;
    ASSERT_TRUE(reader.Attach(nullptr, 0));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(0xFFFFFFFFu, reader.GetValue4(0));
    char fault[256];
    EXPECT_FALSE(reader.CheckHeader(fault, sizeof(fault)));
    EXPECT_EQ(std::string("it is 0 bytes long, shorter than its 8-byte header"), fault);
    EXPECT_FALSE(reader.Attach(nullptr, 8)) << "a size with no bytes";
}

TEST(MemorySource, TakenAndLetGoBesideTheStream)
{
    const DbImage image = OpenEnded();
    const std::vector<uint8_t> span(image.bytes());
    kvo_test::TempDir dir;
    DbImage other;
    other.Header(0x08, 0x08).IndexRecord(0x08, 0x00000000u, 0x0F).U32(0x0F, 0xFFFFFFFFu).Text(0x13, "FILE");
    other.Text(0x18, "TEXT");
    const std::string path = dir.file("qqwry.dat");
    kvo_test::WriteFile(path, other.bytes());

    CIpBytesReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    CByteString country;
    CByteString location;
    // The bytes take the stream's place: it is closed, and nothing of the
    // file is seen.
    ASSERT_TRUE(reader.Attach(span.data(), span.size()));
    kvo::FileIdentity identity;
    kvo::FileStamp stamp;
    EXPECT_FALSE(reader.IdentifyStream(&identity, &stamp));
    EXPECT_EQ(nullptr, reader.Release()) << "no stream to hand over";
    EXPECT_FALSE(reader.IsOpen()) << "Release lets the bytes go too";

    ASSERT_TRUE(reader.Attach(span.data(), span.size()));
    reader.GetAddressByIp(0u, country, location);
    EXPECT_EQ(country, "CC");
    EXPECT_EQ(1u, reader.RecordCount());
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(0u, reader.GetValue4(0));
    EXPECT_EQ(0u, reader.RecordCount());

    // A stream opened after the bytes takes their place.
    ASSERT_TRUE(reader.Attach(span.data(), span.size()));
    ASSERT_TRUE(reader.Open(path.c_str()));
    reader.GetAddressByIp(0u, country, location);
    EXPECT_EQ(country, "FILE");
    EXPECT_EQ(location, "TEXT");
}

}  // namespace
