// The load sequence as the server drives it, and its two refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using namespace host_test;

TEST(LoadTest, AsksForTheCoreThenRegistersTheNativeAndTheLibrary)
{
    kvo_test::TempDir dir;
    std::string strSmDir = MakeSourcemodDir(dir);
    TestHost host(strSmDir);
    ASSERT_TRUE(OpenAndLoad(host));

    // Every call the load makes into the host, in order; nothing else.
    std::vector<std::string> expected = LoadCalls();
    expected.push_back("IShareSys::RequestInterface(IRootConsole, 3)");
    expected.push_back(
        "IRootConsole::AddRootConsoleCommand3(kvo, IP location database: its state, or the answer for an address)");
    EXPECT_EQ(expected, host.log().Texts());
    // The ten characters compared include the first colon, which picks out the calls made to
    // IShareSys. Each must carry this extension's own handle, the identity under which the host
    // records its natives and library.
    for (const HostCall &call : host.log().Calls()) {
        if (call.text.compare(0, 10, "IShareSys:") == 0) {
            EXPECT_EQ(&host.handle(), call.owner) << call.text;
        }
    }

    ASSERT_EQ(1u, host.Natives().size());
    EXPECT_EQ("dozorir_kvo", host.Natives()[0].name);
    EXPECT_NE(nullptr, host.Natives()[0].func);
    EXPECT_EQ(std::vector<std::string>{"kvo_dozorir"}, host.Libraries());

    EXPECT_EQ(HostPath(DatabasePath(strSmDir)), host.log().LastPath());
#ifndef _WIN32
    // The load leaves the database open for later lookups, through exactly one descriptor. The
    // count must be taken while the host still has the extension loaded.
    EXPECT_EQ(1, OpenDescriptorsOn(DatabasePath(strSmDir)));
#endif
}

TEST(LoadTest, MissingDatabaseIsRefusedWithItsFullPath)
{
    kvo_test::TempDir dir;
    // Only a name inside the temporary directory: nothing is created there, so the database and
    // its parent directories are all missing.
    std::string strSmDir = dir.file("sourcemod");
    TestHost host(strSmDir);
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    std::string strError;
    EXPECT_FALSE(host.Load(&strError, false));

    std::string strFull = HostPath(DatabasePath(strSmDir));
    EXPECT_EQ(strFull, host.log().LastPath());
    EXPECT_EQ(NotFoundText(strFull), strError);
    EXPECT_TRUE(host.Natives().empty());
    EXPECT_TRUE(host.Libraries().empty());
    // The load stops once the path is built and the open fails. Nothing is registered, so there is
    // nothing for the host to take back.
    const std::vector<std::string> expected = {
        "IShareSys::RequestInterface(ISourceMod, 13)",
        "ISourceMod::BuildPath(Path_SM, configs/kvo_ipdata/qqwry.dat)",
    };
    EXPECT_EQ(expected, host.log().Texts());
    host.Close();  // nothing to close: must simply complete
}

TEST(LoadTest, RefusedCoreInterfaceRefusesTheLoadAndNeverTouchesTheDatabase)
{
    kvo_test::TempDir dir;
    // The database is present and sound, which leaves the refused interface as the only cause for
    // the load to fail.
    std::string strSmDir = MakeSourcemodDir(dir);
    TestHost host(strSmDir);
    host.shareSys().SetRefuseCore(true);
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    std::string strError;
    EXPECT_FALSE(host.Load(&strError, false));

    EXPECT_EQ("Could not find interface: ISourceMod", strError);
    // The interface is asked for before the path is built, so a refusal there ends the load with
    // no path and, as checked below, no open descriptor.
    EXPECT_EQ(0, host.log().BuildPathCalls());
#ifndef _WIN32
    EXPECT_EQ(0, OpenDescriptorsOn(DatabasePath(strSmDir)));
#endif
    EXPECT_EQ(std::vector<std::string>{"IShareSys::RequestInterface(ISourceMod, 13)"}, host.log().Texts());
}

// The error buffer as the host hands it over: null, empty, shorter than the
// text or large enough; nothing may be written at or past its size.
TEST(LoadTest, RefusalTextIsCutToTheErrorBufferAndTerminated)
{
    kvo_test::TempDir dir;
    std::string strMissingDir = dir.file("empty-sourcemod");
    std::string strPresentDir = MakeSourcemodDir(dir);
    // A database path that exists in part but cannot be opened.
    std::string strUnopenableDir = dir.file("unopenable-sourcemod");
#if defined(_WIN32)
    // A directory at the file's place fails to open on Windows. Linux would open it, so there a
    // plain file takes the place of the parent directory instead, and the reason differs with it.
    std::filesystem::create_directories(DatabasePath(strUnopenableDir));
    const std::string strReason = strerror(EISDIR);
#else
    std::filesystem::create_directories(strUnopenableDir + "/configs");
    kvo_test::WriteFile(strUnopenableDir + "/configs/kvo_ipdata", std::string("not a directory"));
    const std::string strReason = "Not a directory";
#endif
    struct Refusal {
        const char *what;
        std::string sourcemodDir;
        bool refuseCore;
        std::string text;
    };
    const Refusal refusals[] = {
        {"missing database", strMissingDir, false, NotFoundText(HostPath(DatabasePath(strMissingDir)))},
        {"database that cannot be opened", strUnopenableDir, false,
         CannotOpenText(HostPath(DatabasePath(strUnopenableDir)), strReason)},
        {"refused core", strPresentDir, true, "Could not find interface: ISourceMod"},
    };
    // No room at all, room for the terminator only, for one character, for exactly "not found",
    // and the host's usual size.
    const size_t sizes[] = {0, 1, 2, 10, 256};
    // Larger than the largest size, so at least 44 bytes after the buffer are there to show a
    // write past its end.
    const size_t kArea = 300;

    for (const Refusal &refusal : refusals) {
        for (bool bNull : {true, false}) {
            for (size_t nSize : sizes) {
                SCOPED_TRACE(std::string(refusal.what) + (bNull ? " null buffer" : " buffer") + " size " +
                             std::to_string(nSize));
                std::vector<char> area(kArea, 'X');
                TestHost host(refusal.sourcemodDir);
                host.shareSys().SetRefuseCore(refusal.refuseCore);
                ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
                // A null buffer is also passed with sizes above 0, so the load must look at the
                // pointer and not at the size alone.
                EXPECT_FALSE(host.Load(bNull ? nullptr : area.data(), nSize, false));

                // Builds the whole area as it must look afterwards. For the missing database and
                // size 10, nine characters are copied, index 9 becomes zero and the other 290
                // bytes stay 'X'. With a null buffer or size 0 the area stays untouched.
                std::string strExpected(kArea, 'X');
                if (!bNull && nSize > 0) {
                    // One byte is kept back for the terminator, so even a text longer than the
                    // buffer ends inside it.
                    size_t nText = std::min(refusal.text.size(), nSize - 1);
                    strExpected.replace(0, nText, refusal.text, 0, nText);
                    strExpected[nText] = '\0';
                }
                EXPECT_EQ(strExpected, std::string(area.data(), kArea));
            }
        }
    }
}

TEST(LoadTest, TenByteBufferHoldsNineCharactersAndTheTerminator)
{
    kvo_test::TempDir dir;
    TestHost host(dir.file("sourcemod"));
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    char szError[16];
    memset(szError, 'X', sizeof(szError));
    EXPECT_FALSE(host.Load(szError, 10, false));
    // Nine characters, the zero and six untouched bytes make the 16 compared; the explicit length
    // keeps the part after the zero.
    EXPECT_EQ(std::string("not found\0XXXXXX", 16), std::string(szError, sizeof(szError)));
}

// A load at server start and a load while it runs take the same steps.
TEST(LoadTest, LateAndEarlyLoadsBehaveAlike)
{
    // All that a load leaves visible, gathered so that two loads can be compared at once. The two
    // texts stay empty when no native was registered.
    struct Outcome {
        bool loaded;
        std::string error;
        std::vector<std::string> calls;
        size_t natives;
        std::vector<std::string> libraries;
        std::string country;
        std::string location;
        bool operator==(const Outcome &o) const
        {
            return loaded == o.loaded && error == o.error && calls == o.calls && natives == o.natives &&
                   libraries == o.libraries && country == o.country && location == o.location;
        }
    };
    kvo_test::TempDir dir;
    std::string strPresentDir = MakeSourcemodDir(dir);
    std::string strMissingDir = dir.file("no-sourcemod");

    // Both a load that succeeds and one that is refused are compared, since the late flag could
    // matter in either.
    for (const std::string &strSmDir : {strPresentDir, strMissingDir}) {
        Outcome outcomes[2];
        for (bool bLate : {false, true}) {
            TestHost host(strSmDir);
            ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
            Outcome &o = outcomes[bLate ? 1 : 0];
            o.loaded = host.Load(&o.error, bLate);
            // Copied before the lookup below and before the host goes out of scope, so the list
            // holds the calls of the load alone.
            o.calls = host.log().Texts();
            o.natives = host.Natives().size();
            o.libraries = host.Libraries();
            // After a refused load there is no native to find, and the lookup is skipped.
            if (SPVM_NATIVE_FUNC native = host.shareSys().FindNative("dozorir_kvo")) {
                LookupResult lookup = host_test::Lookup(native, "36.2.3.4", 64, 64, true);
                o.country = lookup.country;
                o.location = lookup.location;
            }
        }
        EXPECT_TRUE(outcomes[0] == outcomes[1]) << strSmDir;
        // Equality alone would also hold if both loads failed the same way. This ties the result
        // to the directory: accepted with the database, refused without it. Checking the early
        // load is enough, as the late one was compared with it above.
        EXPECT_EQ(strSmDir == strPresentDir, outcomes[0].loaded) << outcomes[0].error;
    }
}

}  // namespace
