// The stand-in host must behave as the server's host does where the
// extension relies on it, or the other host tests prove nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core.h"
#include "script_context.h"
#include "share_sys.h"

namespace {

using exthost::ScriptContext;

TEST(ScriptContextTest, StringToLocalCopiesAtMostSizeLessOneAndTerminates)
{
    struct Case {
        size_t bytes;
        std::string expected;  // the whole 6-byte buffer afterwards
    };
    const Case cases[] = {
        {0, "ZZZZZZ"},
        {1, std::string("\0ZZZZZ", 6)},
        {3, std::string("ab\0ZZZ", 6)},
        {6, std::string("abcd\0Z", 6)},
    };
    for (const Case &c : cases) {
        ScriptContext ctx;
        cell_t addr = ctx.PutBuffer(6, 'Z');
        EXPECT_EQ(ScriptContext::kOk, ctx.StringToLocal(addr, c.bytes, "abcd"));
        EXPECT_EQ(c.expected, ctx.GetBytes(addr)) << "bytes " << c.bytes;
        EXPECT_TRUE(ctx.GuardsIntact()) << "bytes " << c.bytes;
    }
}

TEST(ScriptContextTest, GuardsShowAWritePastTheBuffer)
{
    // The host trusts the script's size; a size larger than the buffer
    // writes past it, and the guards must show that.
    ScriptContext ctx;
    cell_t addr = ctx.PutBuffer(4, 'Z');
    ctx.PutBuffer(4, 'Y');
    ASSERT_TRUE(ctx.GuardsIntact());
    ctx.StringToLocal(addr, 100, "abcdef");
    EXPECT_FALSE(ctx.GuardsIntact());
}

TEST(ScriptContextTest, LocalToStringGivesPlacedTextsOnly)
{
    ScriptContext ctx;
    cell_t text = ctx.PutString("1.2.3.4");
    cell_t unterminated = ctx.PutBuffer(4, 'Z');
    char *psz = nullptr;
    ASSERT_EQ(ScriptContext::kOk, ctx.LocalToString(text, &psz));
    EXPECT_STREQ("1.2.3.4", psz);
    for (cell_t bad : {cell_t(-1), cell_t(text + 1), unterminated, cell_t(0x7FFFFFFF)}) {
        psz = nullptr;
        EXPECT_NE(ScriptContext::kOk, ctx.LocalToString(bad, &psz)) << bad;
        EXPECT_EQ(nullptr, psz) << bad;
    }
}

TEST(ScriptContextTest, StringToLocalRefusesAddressesOutsideTheMemory)
{
    ScriptContext ctx(64);
    EXPECT_NE(ScriptContext::kOk, ctx.StringToLocal(-1, 4, "abc"));
    EXPECT_NE(ScriptContext::kOk, ctx.StringToLocal(64, 4, "abc"));
    EXPECT_NE(ScriptContext::kOk, ctx.StringToLocal(62, 8, "abcdef"));
    EXPECT_TRUE(ctx.GuardsIntact());
}

TEST(CoreTest, BuildPathJoinsTheSourcemodDirAndIsBounded)
{
    exthost::Core core("/srv/sm");
    char szBuf[32];
    EXPECT_EQ(25u, core.BuildPath(SourceMod::Path_SM, szBuf, sizeof(szBuf), "configs/%s/%d.dat", "kvo", 7));
    EXPECT_STREQ("/srv/sm/configs/kvo/7.dat", szBuf);
    EXPECT_EQ("/srv/sm/configs/kvo/7.dat", core.LastPath());

    char szSmall[12];
    memset(szSmall, 'Z', sizeof(szSmall));
    EXPECT_EQ(9u, core.BuildPath(SourceMod::Path_SM, szSmall, 10, "configs/x"));
    EXPECT_EQ(std::string("/srv/sm/c\0ZZ", 12), std::string(szSmall, sizeof(szSmall)));
    EXPECT_EQ(2, core.BuildPathCalls());
}

TEST(ShareSysTest, GivesTheCoreOnlyByNameUpToItsVersion)
{
    exthost::Core core("/srv/sm");
    exthost::ShareSys share(&core);
    struct Case {
        const char *name;
        unsigned int version;
        bool refuse;
        bool expected;
    };
    const Case cases[] = {
        {"ISourceMod", 13, false, true},
        {"ISourceMod", 1, false, true},
        {"ISourceMod", 14, false, false},
        {"IGameHelpers", 1, false, false},
        {"ISourceMod", 13, true, false},
    };
    for (const Case &c : cases) {
        share.SetRefuseCore(c.refuse);
        SourceMod::SMInterface *iface = nullptr;
        EXPECT_EQ(c.expected, share.RequestInterface(c.name, c.version, nullptr, &iface)) << c.name << " " << c.version;
        EXPECT_EQ(c.expected ? &core : nullptr, iface) << c.name << " " << c.version;
    }
}

}  // namespace
