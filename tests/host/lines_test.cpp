// The two SourceMod lines' libraries, built from one source: each in its
// own line's host answers exactly as the other does in its own, and each
// is refused by the other line's host in that host's words, before it is
// asked to load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"

namespace host_test {
namespace {

using exthost::SourceModLine;

const SourceModLine kLines[] = {SourceModLine::k1_12, SourceModLine::k1_13};

// Every record's edges, the top and bottom of the address space, and texts
// the native must answer with empty texts.
const char *const kAddresses[] = {
    "0.0.0.0", "0.255.255.255", "1.0.0.0", "1.0.0.1", "1.0.1.7", "1.0.2.0", "8.8.8.8", "36.2.3.4",
    "127.0.0.1", "200.1.1.1", "224.0.0.1", "255.255.255.255", "01.0.0.1", "1.2.3", "1.0.0.1:27015",
    "999.1.1.1", "not an address", "",
};
// Short buffers cut the texts: GBK by bytes, UTF-8 at whole characters.
const int kSizes[] = {-1, 0, 1, 2, 3, 4, 5, 7, 64};

std::string Describe(const LookupResult &r)
{
    return std::to_string(r.result) + " [" + r.country + "] [" + r.location + "]" +
           (r.guardsIntact ? "" : " guards broken") + (r.errorThrown ? " threw: " + r.nativeError : "");
}

struct LineRun {
    std::vector<std::string> answers;  // one per address, flag and size
    std::string shortCallError;        // the script error of a call with too few arguments
    std::vector<std::string> console;  // "sm kvo 8.8.8.8"
};

LineRun RunLine(SourceModLine line, const std::string &smDir)
{
    LineRun run;
    TestHost host(smDir);
    host.PlayLine(line);
    std::string strError;
    EXPECT_TRUE(host.Open(LineLibrary(line), &strError)) << strError;
    EXPECT_TRUE(host.Load(&strError)) << exthost::LineName(line) << ": " << strError;
    SPVM_NATIVE_FUNC native = host.shareSys().FindNative("dozorir_kvo");
    if (native == nullptr) {
        ADD_FAILURE() << exthost::LineName(line) << ": no native registered";
        return run;
    }
    for (const char *address : kAddresses) {
        for (bool bUtf8 : {false, true}) {
            for (int nSize : kSizes) {
                run.answers.push_back(Describe(Lookup(line, native, address, nSize, nSize, bUtf8, 'Z')));
            }
        }
    }
    exthost::ScriptContext ctx(256);
    const cell_t params[] = {3, ctx.PutString("1.0.0.1", 7), ctx.PutBuffer(16, 'Z'), 16};
    EXPECT_EQ(0, ctx.CallNative(line, native, params));
    run.shortCallError.assign(ctx.NativeError().Data(), ctx.NativeError().Size());
    run.console = host.Console("sm kvo 8.8.8.8");
    return run;
}

TEST(LinesTest, BothLinesGiveIdenticalAnswersRawAndUtf8ShortBuffersIncluded)
{
    kvo_test::TempDir dir;
    const std::string smDir = MakeSourcemodDir(dir);
    const LineRun old = RunLine(SourceModLine::k1_12, smDir);
    const LineRun next = RunLine(SourceModLine::k1_13, smDir);

    // A comparison of two empty runs would prove nothing: the runs hold
    // answers, and the full ones are the database's.
    ASSERT_EQ(std::size(kAddresses) * 2 * std::size(kSizes), old.answers.size());
    EXPECT_EQ("1 [" + kChinaGbk + "] [" + kBeijingGbk + "]", old.answers[3 * 2 * std::size(kSizes) + 8]);
    EXPECT_EQ("1 [中国] [北京]", old.answers[3 * 2 * std::size(kSizes) + std::size(kSizes) + 8]);
    ASSERT_EQ(old.answers.size(), next.answers.size());
    for (size_t i = 0; i < old.answers.size(); ++i) {
        const size_t nAddress = i / (2 * std::size(kSizes));
        const bool bUtf8 = (i / std::size(kSizes)) % 2 == 1;
        EXPECT_EQ(old.answers[i], next.answers[i]) << "'" << kAddresses[nAddress] << "', "
                                                   << (bUtf8 ? "UTF-8" : "raw") << ", buffers of "
                                                   << kSizes[i % std::size(kSizes)] << " bytes";
    }

    EXPECT_NE("", old.shortCallError);
    EXPECT_EQ(old.shortCallError, next.shortCallError);
    ASSERT_EQ(3u, old.console.size());
    EXPECT_EQ(old.console, next.console);
}

TEST(LinesTest, EachHostRefusesTheOtherLinesLibraryInItsOwnWordsBeforeTheLoad)
{
    kvo_test::TempDir dir;
    const std::string smDir = MakeSourcemodDir(dir);
    const std::string strOld = std::to_string(LineInterfaceVersion(SourceModLine::k1_12));
    struct Case {
        SourceModLine host;
        SourceModLine library;
        std::string refusal;
    } const kCases[] = {
        {SourceModLine::k1_12, SourceModLine::k1_13, "Extension version is too new to load (9, max is 8)"},
        {SourceModLine::k1_13, SourceModLine::k1_12, "Extension version is too old to load (" + strOld + ", max is 9)"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string("host ") + exthost::LineName(c.host) + ", library " + exthost::LineName(c.library));
        TestHost host(smDir);
        host.PlayLine(c.host);
        std::string strError;
        ASSERT_TRUE(host.Open(LineLibrary(c.library), &strError)) << strError;
        EXPECT_FALSE(host.Load(&strError));
        EXPECT_EQ(c.refusal, strError);
        // Refused on its version alone: the extension never ran its load,
        // so it asked the host for nothing and registered nothing.
        EXPECT_TRUE(host.log().Calls().empty()) << host.log().Calls().front().text;
        EXPECT_TRUE(host.Natives().empty());
        EXPECT_FALSE(host.handle().IsLoaded());
    }
    // And each loads in its own line's host.
    for (SourceModLine line : kLines) {
        TestHost host(smDir);
        host.PlayLine(line);
        std::string strError;
        ASSERT_TRUE(host.Open(LineLibrary(line), &strError)) << strError;
        EXPECT_TRUE(host.Load(&strError)) << exthost::LineName(line) << ": " << strError;
        EXPECT_EQ(LineInterfaceVersion(line), host.Object()->GetExtensionVersion());
    }
}

}  // namespace
}  // namespace host_test
