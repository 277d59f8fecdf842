// A database file replaced while the extension has it open. Written over in
// place (cp onto it), the open stream would read the new bytes, or old and
// new ones mixed: the extension says so once in the error log and answers
// empty texts until it is reloaded. Renamed over (mv), the open stream still
// reads the file it opened, and the old answers go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using namespace host_test;

const std::string kTokyoGbk = "\xB6\xAB\xBE\xA9";  // 东京, as long as 北京

std::string ChangedLine(const std::string &strDb)
{
    return "[GETIP] qqwry.dat at \"" + HostPath(strDb) +
           "\" was changed on disk after the extension loaded it; every lookup will return empty texts until "
           "the extension is reloaded: run \"sm exts list\", then \"sm exts reload\" with its number. To replace the file without this, "
           "copy the new one beside it and rename it over the old one (mv).";
}

// The sample database with 北京 turned into 东京: the same length and layout,
// other bytes.
std::string SameSizeOtherBytes(const std::string &strOld)
{
    std::string strNew = strOld;
    size_t nAt = strNew.find(kBeijingGbk);
    EXPECT_NE(std::string::npos, nAt);
    if (nAt != std::string::npos) {
        strNew.replace(nAt, kBeijingGbk.size(), kTokyoGbk);
    }
    return strNew;
}

// A larger database in which 1.0.0.1 lies in 东京 as well.
std::string LargerDatabase(const kvo_test::TempDir &dir)
{
    std::vector<qqwry::Record> records = SampleRecords();
    records[1].location = kTokyoGbk;
    records.push_back({Ip(9, 0, 0, 0), Ip(9, 255, 255, 255), kUsaGbk, kGoogleGbk});
    std::sort(records.begin(), records.end(),
              [](const qqwry::Record &a, const qqwry::Record &b) { return a.start < b.start; });
    std::string strPath = dir.file("larger.dat");
    std::string strError;
    EXPECT_TRUE(qqwry::WriteDatabaseFile(strPath, records, &strError)) << strError;
    return kvo_test::ReadFile(strPath);
}

void ExpectBeijing(SPVM_NATIVE_FUNC native, const char *when)
{
    LookupResult lookup = host_test::Lookup(native, "1.0.0.1", 64, 64, false);
    EXPECT_EQ(1, lookup.result) << when;
    EXPECT_EQ(kChinaGbk, lookup.country) << when;
    EXPECT_EQ(kBeijingGbk, lookup.location) << when;
}

class ChangedDatabaseTest : public LoadedNativeTest {
protected:
    std::string Db() const { return DatabasePath(m_dir.file("sourcemod")); }
};

TEST_F(ChangedDatabaseTest, OverwriteInPlaceIsLoggedOnceAndLookupsAnswerEmpty)
{
    const std::string strOld = kvo_test::ReadFile(Db());
    struct Overwrite {
        const char *what;
        std::string bytes;
        // cp gives the file the time of its writes, but here the file was
        // written a moment before and the time may not have moved since:
        // the case that keeps the size sets a later time itself.
        bool bStepMtime;
    };
    const Overwrite overwrites[] = {
        {"same size, other bytes", SameSizeOtherBytes(strOld), true},
        {"a larger database", LargerDatabase(m_dir), false},
        {"cut short, as while a copy is under way", strOld.substr(0, strOld.size() / 2), false},
    };
    ASSERT_EQ(strOld.size(), overwrites[0].bytes.size());
    ASSERT_NE(strOld, overwrites[0].bytes);

    for (const Overwrite &overwrite : overwrites) {
        SCOPED_TRACE(overwrite.what);
        kvo_test::TempDir dir;
        TestHost host(MakeSourcemodDir(dir));
        ASSERT_TRUE(OpenAndLoad(host));
        SPVM_NATIVE_FUNC native = host.shareSys().FindNative("dozorir_kvo");
        ASSERT_NE(nullptr, native);
        const std::string strDb = DatabasePath(dir.file("sourcemod"));
        ExpectBeijing(native, "before the overwrite");

        const std::filesystem::file_time_type loaded = std::filesystem::last_write_time(strDb);
        kvo_test::WriteFile(strDb, overwrite.bytes);  // truncates and writes the same file, as cp does
        if (overwrite.bStepMtime) {
            std::filesystem::last_write_time(strDb, loaded + std::chrono::seconds(1));
        }

        ExpectOnlyEmptyLookups(host);
        ExpectOnlyEmptyLookups(host);
        EXPECT_EQ(std::vector<std::string>{ChangedLine(strDb)}, host.log().ErrorLog());
        const std::vector<HostCall> &calls = host.log().Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("ISourceMod::LogError(" + ChangedLine(strDb) + ")", calls.back().text);
        EXPECT_EQ(&host.handle(), calls.back().owner);

        // Putting the old bytes back changes nothing: the answers were
        // stopped for good, not while the file looked different.
        kvo_test::WriteFile(strDb, strOld);
        ExpectOnlyEmptyLookups(host);
        EXPECT_EQ(1u, host.log().ErrorLog().size());
    }
}

#ifndef _WIN32
// Its permissions changed, the file keeps its bytes: the check must not
// take it for a new file, though its change time moves.
TEST_F(ChangedDatabaseTest, PermissionChangeIsNoChange)
{
    ExpectBeijing(m_native, "before");
    std::filesystem::permissions(Db(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    ExpectBeijing(m_native, "after the change of permissions");
    EXPECT_TRUE(m_host->log().ErrorLog().empty());
}

// Windows cannot rename over a file that another program holds open, so
// there the extension must be unloaded first and this cannot happen.
TEST_F(ChangedDatabaseTest, RenameOverTheFileKeepsTheOldAnswersUntilReload)
{
    const std::string strNew = Db() + ".new";
    kvo_test::WriteFile(strNew, LargerDatabase(m_dir));
    std::filesystem::rename(strNew, Db());
    ExpectBeijing(m_native, "after mv");
    ExpectBeijing(m_native, "after mv, again");
    EXPECT_TRUE(m_host->log().ErrorLog().empty());

    // The reload reads the new file.
    TestHost reloaded(m_dir.file("sourcemod"));
    ASSERT_TRUE(OpenAndLoad(reloaded));
    LookupResult lookup =
        host_test::Lookup(reloaded.shareSys().FindNative("dozorir_kvo"), "1.0.0.1", 64, 64, false);
    EXPECT_EQ(kTokyoGbk, lookup.location);
}
#endif

}  // namespace
