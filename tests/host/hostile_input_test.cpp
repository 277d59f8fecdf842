// Whatever a script passes, the native returns 1, leaves its buffers empty
// or cut, and writes nothing outside them.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using namespace host_test;

class HostileInputTest : public LoadedNativeTest {};

TEST_F(HostileInputTest, MissingAddressTextGivesTwoEmptyTexts)
{
    // Addresses the host cannot give a text for: outside the memory, inside
    // a buffer, and a buffer without a terminator.
    for (bool bUtf8 : {false, true}) {
        TestContext ctx;
        cell_t unterminated = ctx.PutBuffer(8, '1');
        cell_t country = ctx.PutBuffer(16, 'Z');
        cell_t location = ctx.PutBuffer(16, 'Z');
        for (cell_t ip : {cell_t(-1), cell_t(INT_MAX), cell_t(country + 3), unterminated}) {
            EXPECT_EQ(1, host_test::CallNative(m_native, ctx, {ip, country, 16, location, 16, bUtf8 ? 1 : 0}));
            EXPECT_EQ("", ctx.GetString(country)) << ip;
            EXPECT_EQ("", ctx.GetString(location)) << ip;
        }
        EXPECT_TRUE(ctx.GuardsIntact());
    }
}

TEST_F(HostileInputTest, HugeAndHighByteTextsReturn)
{
    LookupResult top = host_test::Lookup(m_native, "255.255.255.255", 64, 64, true);
    ASSERT_EQ("广播地址", top.location);

    std::string strHigh;
    for (int c = 0x80; c <= 0xFF; ++c) {
        strHigh.push_back(static_cast<char>(c));
    }
    struct Case {
        const char *what;
        std::string text;
        std::string country;
        std::string location;
    };
    const Case cases[] = {
        // All digits pass the text check; the value saturates at the top.
        {"1 MiB of digits", std::string(1 << 20, '9'), top.country, top.location},
        {"1 MiB of letters", std::string(1 << 20, 'A'), "", ""},
        {"1 MiB of dots", std::string(1 << 20, '.'), "", ""},
        {"bytes 0x80-0xFF", strHigh, "", ""},
        {"GBK text", kChinaGbk + "1.2.3.4", "", ""},
        {"high byte in an address", "1.2.3.\xFF", "", ""},
    };
    for (const Case &c : cases) {
        LookupResult lookup = host_test::Lookup(m_native, c.text, 64, 64, true, 'Z');
        EXPECT_EQ(1, lookup.result) << c.what;
        EXPECT_EQ(c.country, lookup.country) << c.what;
        EXPECT_EQ(c.location, lookup.location) << c.what;
        EXPECT_TRUE(lookup.guardsIntact) << c.what;
    }
}

// Sizes 0 and below give the host no room: it writes nothing at all, so
// the buffer keeps what it held. Every buffer has 8 bytes whatever size the
// script claims, so a write past the claim shows too.
TEST_F(HostileInputTest, TinyAndNegativeSizesWriteOnlyWithinTheSize)
{
    const std::string kUntouched(8, 'Z');
    auto after = [](const std::string &written) {
        std::string bytes(8, 'Z');
        bytes.replace(0, written.size() + 1, written + '\0');
        return bytes;
    };
    struct Case {
        bool utf8;
        int size;
        std::string country;   // all 8 bytes afterwards
        std::string location;
    };
    const Case cases[] = {
        {false, 0, kUntouched, kUntouched},
        {true, 0, kUntouched, kUntouched},
        {false, -1, kUntouched, kUntouched},
        {true, -1, kUntouched, kUntouched},
        {false, INT_MIN, kUntouched, kUntouched},
        {true, INT_MIN, kUntouched, kUntouched},
        {false, 1, after(""), after("")},
        {true, 1, after(""), after("")},
        {false, 2, after("\xD6"), after("\xB1")},
        {true, 2, after(""), after("")},
    };
    for (const Case &c : cases) {
        std::string trace = std::string(c.utf8 ? "utf8" : "raw") + " size " + std::to_string(c.size);
        TestContext ctx;
        cell_t ip = ctx.PutString("1.0.0.1");
        cell_t country = ctx.PutBuffer(8, 'Z');
        cell_t location = ctx.PutBuffer(8, 'Z');
        EXPECT_EQ(1, host_test::CallNative(m_native, ctx, {ip, country, c.size, location, c.size, c.utf8 ? 1 : 0}))
            << trace;
        EXPECT_EQ(c.country, ctx.GetBytes(country)) << trace;
        EXPECT_EQ(c.location, ctx.GetBytes(location)) << trace;
        EXPECT_TRUE(ctx.GuardsIntact()) << trace;
    }
}

// Natives are registered only by a load that succeeded, so a fresh library
// instance is reached through the native's offset from the entry point,
// taken from an earlier load of the same file.
class UnloadedNativeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NativeOffsetFromEntry(&m_offset)); }

    static void ExpectEmptyLookups(SPVM_NATIVE_FUNC native)
    {
        for (const char *ip : {"1.0.0.1", "255.255.255.255", "bad"}) {
            for (bool bUtf8 : {false, true}) {
                LookupResult lookup = host_test::Lookup(native, ip, 16, 16, bUtf8, 'Z');
                EXPECT_EQ(1, lookup.result) << ip;
                EXPECT_EQ("", lookup.country) << ip;
                EXPECT_EQ("", lookup.location) << ip;
                EXPECT_TRUE(lookup.guardsIntact) << ip;
            }
        }
    }

    intptr_t m_offset = 0;
};

TEST_F(UnloadedNativeTest, BeforeAnyLoad)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    ExpectEmptyLookups(NativeAt(host, m_offset));

    // The offset does lead to the native this instance registers once loaded.
    ASSERT_TRUE(host.Load(nullptr, 0, false));
    EXPECT_EQ(host.shareSys().FindNative("dozorir_kvo"), NativeAt(host, m_offset));
    EXPECT_EQ("中国", host_test::Lookup(NativeAt(host, m_offset), "1.0.0.1", 16, 16, true).country);
}

TEST_F(UnloadedNativeTest, AfterARefusedLoad)
{
    kvo_test::TempDir dir;
    std::string strPresent = MakeSourcemodDir(dir);
    struct Case {
        const char *what;
        std::string sourcemodDir;
        bool refuseCore;
    };
    const Case cases[] = {
        {"missing database", dir.file("no-sourcemod"), false},
        {"refused core", strPresent, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host(c.sourcemodDir);
        host.shareSys().SetRefuseCore(c.refuseCore);
        ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
        ASSERT_FALSE(host.Load(nullptr, 0, false));
        ExpectEmptyLookups(NativeAt(host, m_offset));
    }
}

}  // namespace
