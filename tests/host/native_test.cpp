// The lookup native as a script calls it, through the registered pointer.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "judged_texts.h"
#include "qqwry/verify.h"

namespace {

using namespace host_test;

class NativeTest : public LoadedNativeTest {};

struct RecordCase {
    const char *ip;
    std::string countryGbk;
    std::string locationGbk;
    std::string countryUtf8;
    std::string locationUtf8;
};

const RecordCase kRecords[] = {
    {"0.0.0.0", kIanaGbk, kReservedGbk, "IANA", "保留地址"},
    {"1.0.0.1", kChinaGbk, kBeijingGbk, "中国", "北京"},
    {"1.0.1.200", kChinaGbk, "", "中国", ""},
    {"8.8.8.8", kUsaGbk, kGoogleGbk, "美国", "谷歌"},
    {"36.2.3.4", kJapanGbk, kTochigiGbk, "日本", "栃木"},
    {"127.0.0.1", kIanaGbk, kReservedGbk, "IANA", "保留地址"},
    // At and above the last record's start.
    {"224.0.0.0", kIanaGbk, kBroadcastGbk, "IANA", "广播地址"},
    {"255.255.255.255", kIanaGbk, kBroadcastGbk, "IANA", "广播地址"},
};

// A text the full check passes is answered whole in UTF-8, and one it
// lists is not: both judge by the one conversion, and the check names the
// byte where the answer's text is lost.
TEST(NativeJudgedTexts, TheFullCheckPassesWhatTheAnswerHoldsWhole)
{
    for (const kvo_test::JudgedText &c : kvo_test::JudgedTexts()) {
        SCOPED_TRACE(c.name);
        kvo_test::TempDir dir;
        const std::string sourcemod = dir.file("sourcemod");
        MakeDatabaseDir(sourcemod);
        std::string error;
        ASSERT_TRUE(qqwry::WriteDatabaseFile(DatabasePath(sourcemod),
                                             {{Ip(1, 0, 0, 0), Ip(1, 255, 255, 255), c.gbk, kBeijingGbk}}, &error))
            << error;
        const std::string bytes = kvo_test::ReadFile(DatabasePath(sourcemod));
        const qqwry::VerifyReport report =
            qqwry::VerifyDatabase(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 4);
        const bool whole = c.at == c.gbk.size();
        EXPECT_EQ(report.Sound(), whole);
        if (!whole) {
            ASSERT_EQ(report.listed.size(), 1u);
            char byte[8];
            std::snprintf(byte, sizeof(byte), "0x%X", static_cast<unsigned>(static_cast<unsigned char>(c.gbk[c.at])));
            EXPECT_NE(report.listed[0].find("does not convert from GBK to UTF-8 (byte " + std::string(byte) + " at "),
                      std::string::npos)
                << report.listed[0];
        }

        TestHost host(sourcemod);
        ASSERT_TRUE(OpenAndLoad(host));
        const LookupResult answer =
            host_test::Lookup(host.shareSys().FindNative("dozorir_kvo"), "1.2.3.4", 256, 256, true);
        EXPECT_EQ(answer.location, "北京");
#if defined(_WIN32)
        if (!whole) {
            // A stand-in where the text is lost, and the rest after it.
            EXPECT_EQ(answer.country.compare(0, c.utf8.size(), c.utf8), 0) << answer.country;
            EXPECT_GT(answer.country.size(), c.utf8.size()) << answer.country;
            continue;
        }
#endif
        // Whole, or cut where the check says.
        EXPECT_EQ(answer.country, c.utf8);
    }
}

TEST_F(NativeTest, RawModeWritesTheDatabaseBytes)
{
    for (const RecordCase &c : kRecords) {
        LookupResult lookup = host_test::Lookup(m_native, c.ip, 64, 64, false, 'Z');
        EXPECT_EQ(1, lookup.result) << c.ip;
        EXPECT_EQ(c.countryGbk, lookup.country) << c.ip;
        EXPECT_EQ(c.locationGbk, lookup.location) << c.ip;
        EXPECT_TRUE(lookup.guardsIntact) << c.ip;
    }
}

// Each row's country differs from its location, so a country buffer that
// was overwritten by the location's conversion shows.
TEST_F(NativeTest, Utf8ModeWritesConvertedTexts)
{
    for (const RecordCase &c : kRecords) {
        LookupResult lookup = host_test::Lookup(m_native, c.ip, 64, 64, true, 'Z');
        EXPECT_EQ(1, lookup.result) << c.ip;
        EXPECT_EQ(c.countryUtf8, lookup.country) << c.ip;
        EXPECT_EQ(c.locationUtf8, lookup.location) << c.ip;
        EXPECT_TRUE(lookup.guardsIntact) << c.ip;
    }
}

TEST_F(NativeTest, WritesCountryThenLocationWithTheScriptsSizes)
{
    TestContext ctx;
    cell_t ip = ctx.PutString("8.8.8.8");
    cell_t country = ctx.PutBuffer(40);
    cell_t location = ctx.PutBuffer(30);
    EXPECT_EQ(1, host_test::CallNative(m_native, ctx, {ip, country, 40, location, 30, 0}));
    const std::vector<StringWrite> &writes = ctx.Writes();
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(country, writes[0].addr);
    EXPECT_EQ(40u, writes[0].bytes);
    EXPECT_EQ(location, writes[1].addr);
    EXPECT_EQ(30u, writes[1].bytes);
}

TEST_F(NativeTest, RejectedTextsGiveTwoEmptyTexts)
{
    const char *const kTexts[] = {"abc.def.g", "", "1.2.3", "1.2.3.4 ", "-1.2.3.4", "1..2.3.4"};
    for (const char *text : kTexts) {
        for (bool bUtf8 : {false, true}) {
            LookupResult lookup = host_test::Lookup(m_native, text, 16, 16, bUtf8, 'Z');
            EXPECT_EQ(1, lookup.result) << '"' << text << "\" utf8 " << bUtf8;
            EXPECT_EQ("", lookup.country) << '"' << text << "\" utf8 " << bUtf8;
            EXPECT_EQ("", lookup.location) << '"' << text << "\" utf8 " << bUtf8;
            EXPECT_TRUE(lookup.guardsIntact) << '"' << text << "\" utf8 " << bUtf8;
        }
    }
}

// UTF-8 mode never hands the script half a character; raw mode leaves the
// cut to the host, which cuts at a byte.
TEST_F(NativeTest, ShortBuffersCutUtf8AtWholeCharacters)
{
    struct Case {
        bool utf8;
        int size;
        std::string country;   // 中国
        std::string location;  // 北京
    };
    const Case cases[] = {
        {true, 7, "中国", "北京"},
        {true, 6, "中", "北"},
        {true, 5, "中", "北"},
        {true, 4, "中", "北"},
        {true, 3, "", ""},
        {true, 2, "", ""},
        {true, 1, "", ""},
        {false, 5, kChinaGbk, kBeijingGbk},
        {false, 4, kChinaGbk.substr(0, 3), kBeijingGbk.substr(0, 3)},
        {false, 2, kChinaGbk.substr(0, 1), kBeijingGbk.substr(0, 1)},
    };
    for (const Case &c : cases) {
        TestContext ctx;
        cell_t ip = ctx.PutString("1.0.0.1");
        cell_t country = ctx.PutBuffer(static_cast<size_t>(c.size), 'Z');
        cell_t location = ctx.PutBuffer(static_cast<size_t>(c.size), 'Z');
        EXPECT_EQ(1, host_test::CallNative(m_native, ctx, {ip, country, c.size, location, c.size, c.utf8 ? 1 : 0}));
        std::string trace = std::string(c.utf8 ? "utf8" : "raw") + " size " + std::to_string(c.size);
        EXPECT_EQ(c.country, ctx.GetString(country)) << trace;
        EXPECT_EQ(c.location, ctx.GetString(location)) << trace;
        EXPECT_TRUE(ctx.GuardsIntact()) << trace;
        ASSERT_EQ(2u, ctx.Writes().size()) << trace;
        EXPECT_EQ(static_cast<size_t>(c.size), ctx.Writes()[0].bytes) << trace;
        if (c.utf8) {
            // The native cut the text itself; the host had nothing to cut.
            EXPECT_EQ(c.country, ctx.Writes()[0].source) << trace;
            EXPECT_EQ(c.location, ctx.Writes()[1].source) << trace;
        }
    }
}

}  // namespace

namespace {

using namespace host_test;

// params[0] is the count of arguments the script passed. With fewer than
// six the cells after them are not the script's: the native must read none
// of them, write nothing, and raise a script error as the host's natives do.
TEST_F(NativeTest, FewerThanSixArgumentsRaiseAScriptErrorAndWriteNothing)
{
    for (size_t nArgs = 0; nArgs <= 7; ++nArgs) {
        SCOPED_TRACE(std::to_string(nArgs) + " arguments");
        TestContext ctx;
        cell_t ip = ctx.PutString("1.0.0.1");
        cell_t country = ctx.PutBuffer(16, 'Z');
        cell_t location = ctx.PutBuffer(16, 'Z');
        // Cells beyond the count hold what would make a careless native
        // write: the same buffers and sizes.
        std::vector<cell_t> cells = {ip, country, 16, location, 16, 0, 0};
        std::vector<cell_t> args(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(nArgs));
        std::vector<cell_t> params = {static_cast<cell_t>(nArgs)};
        params.insert(params.end(), cells.begin(), cells.end());
        ctx.CallNative(TestLine(), m_native, params.data());

        if (nArgs < 6) {
            EXPECT_TRUE(ctx.ErrorThrown());
            EXPECT_EQ("dozorir_kvo takes 6 arguments (ip, country, countryLen, location, locationLen, utf8); "
                      "the script passed " + std::to_string(nArgs),
                      ctx.NativeError());
            EXPECT_TRUE(ctx.Writes().empty());
            EXPECT_EQ(std::string(16, 'Z'), ctx.GetBytes(country));
            EXPECT_EQ(std::string(16, 'Z'), ctx.GetBytes(location));
        } else {
            EXPECT_FALSE(ctx.ErrorThrown());
            EXPECT_EQ(kChinaGbk, ctx.GetString(country));
            EXPECT_EQ(kBeijingGbk, ctx.GetString(location));
        }
        EXPECT_TRUE(ctx.GuardsIntact());
    }
}

}  // namespace
