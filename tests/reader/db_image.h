#ifndef KVO_TESTS_UNIT_DB_IMAGE_H
#define KVO_TESTS_UNIT_DB_IMAGE_H

// Byte-level database images for the reader's tests. The builder only writes
// layouts that are sound; these images also make the odd ones (a redirect
// target that begins with a mode byte, texts that run off the end of the
// file, damaged headers) and put every byte exactly where a test wants it.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ip_reader.h"
#include "qqwry/builder.h"
#include "qqwry/byte_writer.h"
#include "record_generator.h"
#include "test_support.h"

namespace kvo_test {

class DbImage {
public:
    // Writes at an absolute offset, growing the image with zero bytes.
    DbImage &Bytes(uint32_t at, const std::vector<uint8_t> &bytes)
    {
        qqwry::ByteWriter(&m_bytes).At(at).Bytes(bytes);
        return *this;
    }
    DbImage &U8(uint32_t at, uint8_t v)
    {
        qqwry::ByteWriter(&m_bytes).At(at).U8(v);
        return *this;
    }
    DbImage &U24(uint32_t at, uint32_t v)
    {
        qqwry::ByteWriter(&m_bytes).At(at).U24(v);
        return *this;
    }
    DbImage &U32(uint32_t at, uint32_t v)
    {
        qqwry::ByteWriter(&m_bytes).At(at).U32(v);
        return *this;
    }
    // A text with its zero byte.
    DbImage &Text(uint32_t at, const std::string &text)
    {
        qqwry::ByteWriter(&m_bytes).At(at).Text(text);
        return *this;
    }
    // A text that stops at the end of the image: no zero byte follows it.
    DbImage &Unterminated(uint32_t at, const std::string &text)
    {
        m_bytes.resize(at, 0);
        qqwry::ByteWriter(&m_bytes).Bytes(text);
        return *this;
    }
    DbImage &Header(uint32_t first, uint32_t last) { return U32(0, first).U32(4, last); }
    DbImage &IndexRecord(uint32_t at, uint32_t start, uint32_t data) { return U32(at, start).U24(at + 4, data); }
    DbImage &Size(size_t n)
    {
        m_bytes.resize(n, 0);
        return *this;
    }

    const std::vector<uint8_t> &bytes() const { return m_bytes; }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

// A sound database of generated records with every sharing form of the
// format and the rare texts; with 3000 records its 21 KB index spans several
// of a lookup's windows.
inline std::vector<uint8_t> VariedDatabase(size_t records)
{
    Shape shape;
    shape.nRecords = records;
    shape.nCountries = 40;
    shape.nLocations = 400;
    shape.bVaried = true;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(qqwry::BuildDatabase(GenerateRecords(shape), &out, &error)) << error;
    return out;
}

// A reader opened on bytes written to a scratch file that lives as long as
// the reader.
class OpenedDb {
public:
    explicit OpenedDb(const std::vector<uint8_t> &bytes) : m_path(m_dir.file("qqwry.dat"))
    {
        WriteFile(m_path, bytes);
        m_opened = m_finder.Open(m_path.c_str());
    }
    explicit OpenedDb(const DbImage &image) : OpenedDb(image.bytes()) {}

    bool opened() const { return m_opened; }
    CIpReader &finder() { return m_finder; }
    const std::string &path() const { return m_path; }
    std::string scratch(const std::string &name) const { return m_dir.file(name); }

private:
    TempDir m_dir;
    std::string m_path;
    CIpReader m_finder;
    bool m_opened = false;
};

#if !defined(_WIN32)
// A database whose index fills the last 14 bytes below 4 GiB, so that the
// default end bound wraps to 0 and a step past the last record would wrap
// to the start of the file:
//   0xFFFFFFF2: 0.0.0.0 - 0.255.255.255, "NEAR", "TOP"
//   0xFFFFFFF9: 1.0.0.0 - 1.255.255.255, "FAR", "AWAY"
// and the bytes 11 22 33 44 at 2^31. The file is sparse, so it costs a few
// blocks; returns false when the file system cannot hold it.
const uint32_t kTopIndexFirst = 0xFFFFFFF2u;
const uint32_t kTopIndexLast = 0xFFFFFFF9u;

inline bool WriteDbAtTheTop(const std::string &path)
{
    DbImage low;
    low.Header(kTopIndexFirst, kTopIndexLast);
    low.U32(0x40, 0x00FFFFFFu).Text(0x44, "NEAR").Text(0x49, "TOP");
    low.U32(0x50, 0x01FFFFFFu).Text(0x54, "FAR").Text(0x58, "AWAY");
    DbImage index;
    index.IndexRecord(0, 0x00000000u, 0x40).IndexRecord(7, 0x01000000u, 0x50);

    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return false;
    }
    bool written = fwrite(low.bytes().data(), 1, low.size(), fp) == low.size() &&
                   fseeko(fp, static_cast<off_t>(0x80000000u), SEEK_SET) == 0 &&
                   fwrite("\x11\x22\x33\x44", 1, 4, fp) == 4 &&
                   fseeko(fp, static_cast<off_t>(kTopIndexFirst), SEEK_SET) == 0 &&
                   fwrite(index.bytes().data(), 1, index.size(), fp) == index.size();
    return fclose(fp) == 0 && written;
}

// A reader opened on that database; a test on a file system that cannot hold
// it is skipped.
class DbAtTheTop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WriteDbAtTheTop(m_path)) {
            GTEST_SKIP() << "this file system cannot hold a sparse 4 GiB file";
        }
        ASSERT_TRUE(finder.Open(m_path.c_str()));
    }
    std::string scratch(const std::string &name) const { return m_dir.file(name); }

    CIpReader finder;

private:
    TempDir m_dir;
    std::string m_path = m_dir.file("top.dat");
};
#endif

// A text given as byte values, for bytes that C++ literals make awkward.
inline std::string ByteText(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace kvo_test

#endif
