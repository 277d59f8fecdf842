// The stand-in host must behave as the server's host does where the
// extension relies on it, or the other host tests prove nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "extension_handle.h"
#include "share_sys.h"
#include "test_host.h"

namespace {

using exthost::ScriptContext;
using host_test::Recorder;
using host_test::TestContext;

// The whole 6-byte buffer is compared, so the cases also show what is left alone. Size 0 writes
// nothing, size 1 writes only the terminator, and size 3 takes "ab" and a zero. With size 6 the
// four letters and their zero fit, and the sixth byte keeps its 'Z': the rest of the buffer is not
// filled.
TEST(ScriptContextTest, StringToLocalCopiesAtMostSizeLessOneAndTerminates)
{
    struct Case {
        size_t bytes;
        std::string expected;  // the whole 6-byte buffer afterwards
    };
    // The expected texts hold a zero byte, so each is built with an explicit length of 6; without
    // it the string would end at that zero.
    const Case cases[] = {
        {0, "ZZZZZZ"},
        {1, std::string("\0ZZZZZ", 6)},
        {3, std::string("ab\0ZZZ", 6)},
        {6, std::string("abcd\0Z", 6)},
    };
    for (const Case &c : cases) {
        TestContext ctx;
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
    TestContext ctx;
    cell_t addr = ctx.PutBuffer(4, 'Z');
    ctx.PutBuffer(4, 'Y');
    // Checked before the write, so that a failure below can only come from StringToLocal and not
    // from laying out the two buffers.
    ASSERT_TRUE(ctx.GuardsIntact());
    // The claimed 100 bytes do not shorten the text: six letters and the terminator, seven bytes,
    // go to a buffer of four.
    ctx.StringToLocal(addr, 100, "abcdef");
    EXPECT_FALSE(ctx.GuardsIntact());
}

TEST(ScriptContextTest, LocalToStringGivesAnyAddressInsideTheMemory)
{
    // With 64 bytes of memory, addresses 0 to 64 can be read, the last being the closing zero
    // byte; 65 is the first one refused above them.
    TestContext ctx(64);
    cell_t text = ctx.PutString("1.2.3.4");
    char *psz = nullptr;
    ASSERT_EQ(ScriptContext::kOk, ctx.LocalToString(text, &psz));
    EXPECT_STREQ("1.2.3.4", psz);
    // An address need not be the start of a string: two bytes in, past "1.", the same text reads
    // as "2.3.4".
    ASSERT_EQ(ScriptContext::kOk, ctx.LocalToString(text + 2, &psz));
    EXPECT_STREQ("2.3.4", psz);
    // The memory ends in a zero byte, so its last address is an empty text.
    ASSERT_EQ(ScriptContext::kOk, ctx.LocalToString(64, &psz));
    EXPECT_STREQ("", psz);
    for (cell_t bad : {cell_t(-1), cell_t(65), cell_t(0x7FFFFFFF)}) {
        // Reset on each pass, so the check below proves that a refused call leaves the caller's
        // pointer unset.
        psz = nullptr;
        EXPECT_EQ(SourcePawn::SP_ERROR_INVALID_ADDRESS, ctx.LocalToString(bad, &psz)) << bad;
        EXPECT_EQ(nullptr, psz) << bad;
    }
}

TEST(ScriptContextTest, StringToLocalRefusesAddressesOutsideTheMemory)
{
    TestContext ctx(64);
    EXPECT_EQ(SourcePawn::SP_ERROR_INVALID_ADDRESS, ctx.StringToLocal(-1, 4, "abc"));
    EXPECT_EQ(SourcePawn::SP_ERROR_INVALID_ADDRESS, ctx.StringToLocal(65, 4, "abc"));
    // The start lies inside the memory but the text does not: from 62, six letters and a zero
    // would run past 64. Only the failure is required here, not a particular error code.
    EXPECT_NE(ScriptContext::kOk, ctx.StringToLocal(62, 8, "abcdef"));
    EXPECT_TRUE(ctx.GuardsIntact());
}

TEST(CoreTest, BuildPathWritesAsTheServerDoes)
{
    // Lets one table of expected paths serve both platforms: they are written with '/', and
    // Windows turns them into its own separator.
    auto Native = [](std::string path) {
#if defined(_WIN32)
        std::replace(path.begin(), path.end(), '/', '\\');
#endif
        return path;
    };
    struct Case {
        const char *what;
        const char *fmt;
        const char *arg;
        std::string expected;
    };
    const Case cases[] = {
        {"joined to the SourceMod directory", "configs/%s/7.dat", "kvo", Native("/srv/sm/configs/kvo/7.dat")},
        {"the other separator becomes the platform's", "configs\\%s/x", "kvo", Native("/srv/sm/configs/kvo/x")},
        {"file:// is an absolute path", "file://%s/x.dat", "/abs", Native("/abs/x.dat")},
    };
    for (const Case &c : cases) {
        Recorder recorder;
        exthost::Core core("/srv/sm", &recorder);
        char szBuf[64];
        // The returned length leaves out the terminator.
        EXPECT_EQ(c.expected.size(), core.BuildPath(SourceMod::Path_SM, szBuf, sizeof(szBuf), c.fmt, c.arg)) << c.what;
        EXPECT_EQ(c.expected, szBuf) << c.what;
        EXPECT_EQ(c.expected, recorder.LastPath()) << c.what;
    }

    // Cut to maxlength - 1 and terminated; nothing written at or past it.
    exthost::Core core("/srv/sm");
    char szSmall[12];
    memset(szSmall, 'Z', sizeof(szSmall));
    // "/srv/sm/configs/x" is cut to nine characters, "/srv/sm/c". The zero goes to index 9 and the
    // bytes at 10 and 11 stay 'Z'.
    EXPECT_EQ(9u, core.BuildPath(SourceMod::Path_SM, szSmall, 10, "configs/x"));
    EXPECT_EQ(Native("/srv/sm/c") + std::string("\0ZZ", 3), std::string(szSmall, sizeof(szSmall)));
    memset(szSmall, 'Z', sizeof(szSmall));
    // A maxlength of 0 has no room even for the terminator, so the buffer stays as it was.
    EXPECT_EQ(0u, core.BuildPath(SourceMod::Path_SM, szSmall, 0, "configs/x"));
    EXPECT_EQ(std::string(12, 'Z'), std::string(szSmall, sizeof(szSmall)));

    // The text is formatted in the host's own path buffer first.
    std::string strLong(exthost::kHostMaxPath + 50, 'a');
    // Twice the host's limit, so a cut in the result can only come from the host's own buffer and
    // not from this one.
    std::vector<char> big(2 * exthost::kHostMaxPath);
    size_t nLen = core.BuildPath(SourceMod::Path_SM, big.data(), big.size(), "file://%s", strLong.c_str());
    EXPECT_EQ(exthost::kHostMaxPath - 1 - 7, nLen);
}

TEST(CoreTest, LogErrorPrefixesTheExtensionsTag)
{
    // The server asks the handle for the extension's object, and the
    // object for its tag.
    struct Tagged : SourceMod::IExtensionInterface {
        bool OnExtensionLoad(SourceMod::IExtension *, SourceMod::IShareSys *, char *, size_t, bool) override { return true; }
        void OnExtensionUnload() override {}
        void OnExtensionsAllLoaded() override {}
        void OnExtensionPauseChange(bool) override {}
        bool IsMetamodExtension() override { return false; }
        const char *GetExtensionName() override { return "n"; }
        const char *GetExtensionURL() override { return "u"; }
        // Differs from the other texts of this object, so a log line built from the name or
        // another getter would not match.
        const char *GetExtensionTag() override { return "TAG"; }
        const char *GetExtensionAuthor() override { return "a"; }
        const char *GetExtensionVerString() override { return "v"; }
        const char *GetExtensionDescription() override { return "d"; }
        const char *GetExtensionDateString() override { return "t"; }
    } object;
    exthost::ExtensionHandle handle;
    // The handle must know the object before LogError runs, since the tag is reached through it.
    handle.SetAPI(&object);
    Recorder log;
    exthost::Core core("/srv/sm", &log);
    core.LogError(&handle, "file %s is %d bytes", "x", 7);
    EXPECT_EQ(std::vector<std::string>{"[TAG] file x is 7 bytes"}, log.ErrorLog());
    EXPECT_EQ(std::vector<std::string>{"ISourceMod::LogError([TAG] file x is 7 bytes)"}, log.Texts());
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
    // Versions 1, 13 and 14 are granted and 15 is not, so a request may ask for an older version
    // but not a newer one. The last case repeats a request that succeeded, now with the refusal
    // switched on.
    const Case cases[] = {
        {"ISourceMod", 13, false, true},
        {"ISourceMod", 1, false, true},
        {"ISourceMod", 14, false, true},
        {"ISourceMod", 15, false, false},
        {"IGameHelpers", 1, false, false},
        {"ISourceMod", 13, true, false},
    };
    for (const Case &c : cases) {
        // One ShareSys serves all the cases, so the switch is set each time rather than carried
        // over from the case before.
        share.SetRefuseCore(c.refuse);
        // Starts null, so a refused request must leave it null to pass.
        SourceMod::SMInterface *iface = nullptr;
        EXPECT_EQ(c.expected, share.RequestInterface(c.name, c.version, nullptr, &iface)) << c.name << " " << c.version;
        EXPECT_EQ(c.expected ? &core : nullptr, iface) << c.name << " " << c.version;
    }
}

}  // namespace
