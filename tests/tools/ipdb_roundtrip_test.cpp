// A database built from a TSV exports back to that TSV, byte for byte; and
// the sample is made so that its database uses every form of the format.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

using kvo_test::ReadFile;
using kvo_test::WriteFile;

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::runtime_error("fixture text not found: " + from);
    }
    return text.replace(at, from.size(), to);
}

std::string WithCrlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

TEST_F(SampleTest, Utf8SampleExportsBackToItselfOnceConverted)
{
    const std::string out = dir.file("export.tsv");
    Result exported = run.Run({"export", db, out});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Every record, the last one included.
    EXPECT_EQ(exported.err, "wrote 35 lines to " + out + "\n");
    EXPECT_EQ(FromGbk(ReadFile(out)), SampleTsv());
}

TEST(IpdbRoundTrip, RawTsvExportsBackByteForByte)
{
    Runner run;
    kvo_test::TempDir dir;
    // GBK as databases hold it, plus texts no UTF-8 source would give: a
    // leading mode byte (stored apart and redirected to), in a country and
    // in a location text, and GBK-only characters. Without --utf8 they are
    // database bytes, kept as is.
    std::string tsv = ToGbk(SampleTsv());
    tsv = Replace(tsv, "Example Org", "\x01" "Example Org");
    tsv = Replace(tsv, "\tMulticast", "\t\x02\x81\x40Multicast");
    const std::string tsvPath = dir.file("raw.tsv");
    WriteFile(tsvPath, tsv);

    Result built = run.Run({"build", tsvPath, dir.file("raw.dat")});
    ASSERT_EQ(built.status, 0) << built.err;
    Result exported = run.Run({"export", dir.file("raw.dat"), dir.file("raw.out")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(ReadFile(dir.file("raw.out")), tsv);

    // Line ends written on Windows change nothing in the database.
    WriteFile(tsvPath, WithCrlf(tsv));
    built = run.Run({"build", tsvPath, dir.file("crlf.dat")});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(ReadFile(dir.file("crlf.dat")), ReadFile(dir.file("raw.dat")));
}

uint32_t Le(const std::string &bytes, uint32_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<uint32_t>(i)));
    }
    return value;
}

TEST_F(SampleTest, SampleDatabaseUsesEveryRedirectForm)
{
    const std::string bytes = ReadFile(db);
    int countryInPlace = 0, countryMode2 = 0, pairMode1 = 0, pairTargetMode2 = 0, locationRedirected = 0;
    const uint32_t first = Le(bytes, 0, 4);
    const uint32_t last = Le(bytes, 4, 4);
    for (uint32_t at = first; at <= last; at += 7) {
        const uint32_t record = Le(bytes, at + 4, 3);
        uint32_t field = record + 4;
        uint8_t mode = static_cast<uint8_t>(bytes.at(field));
        if (mode == 1) {
            ++pairMode1;
            field = Le(bytes, field + 1, 3);
            mode = static_cast<uint8_t>(bytes.at(field));
            pairTargetMode2 += mode == 2;
        }
        uint32_t location = 0;
        if (mode == 2) {
            countryMode2 += field == record + 4;
            location = field + 4;
        } else {
            countryInPlace += field == record + 4;
            location = static_cast<uint32_t>(bytes.find('\0', field)) + 1;
        }
        const uint8_t locationMode = static_cast<uint8_t>(bytes.at(location));
        locationRedirected += locationMode == 1 || locationMode == 2;
    }
    EXPECT_GT(countryInPlace, 0);
    EXPECT_GT(countryMode2, 0);
    EXPECT_GT(pairMode1, 0);
    EXPECT_GT(pairTargetMode2, 0);
    EXPECT_GT(locationRedirected, 0);
}

}  // namespace
}  // namespace ipdb_test
