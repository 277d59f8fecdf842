// A file at the database path that opens but cannot be a database: the
// extension still loads, so that the plugins that require it keep loading,
// writes one line to the server's error log naming the path, the fault and
// what to do, and answers every lookup with empty texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "host_fixture.h"

namespace {

using namespace host_test;

// A dozen records and more, texts in place and shared, as the table needs.
std::vector<uint8_t> GoodDatabase(const kvo_test::TempDir &dir)
{
    std::vector<qqwry::Record> records;
    for (uint32_t i = 0; i < 20; ++i) {
        records.push_back({Ip(i * 10, 0, 0, 0), Ip(i * 10 + 9, 255, 255, 255), i % 2 ? kChinaGbk : kUsaGbk,
                           i % 3 ? kBeijingGbk : kGoogleGbk});
    }
    std::string strPath = dir.file("good.dat");
    std::string strError;
    EXPECT_TRUE(qqwry::WriteDatabaseFile(strPath, records, &strError)) << strError;
    std::string strBytes = kvo_test::ReadFile(strPath);
    return std::vector<uint8_t>(strBytes.begin(), strBytes.end());
}

TEST(DamagedLoadTest, EachDamagedFileLoadsLogsOneLineAndAnswersEmptyTexts)
{
    kvo_test::TempDir dir;
    const std::vector<uint8_t> good = GoodDatabase(dir);
    for (const kvo_test::DamagedFile &file : kvo_test::DamagedFiles(good)) {
        SCOPED_TRACE(file.name);
#if defined(_WIN32)
        if (file.directory) {
            continue;  // Windows refuses to open a directory: a refused load, tested elsewhere
        }
#endif
        kvo_test::TempDir work;
        std::string strSmDir = work.file("sourcemod");
        MakeDatabaseDir(strSmDir);
        std::string strDb = DatabasePath(strSmDir);
        if (file.directory) {
            std::filesystem::create_directory(strDb);
        } else {
            kvo_test::WriteFile(strDb, std::string(file.bytes.begin(), file.bytes.end()));
        }

        TestHost host(strSmDir);
        ASSERT_TRUE(OpenAndLoad(host));
        EXPECT_EQ(std::vector<std::string>{"kvo_dozorir"}, host.Libraries());
        ASSERT_NE(nullptr, host.shareSys().FindNative("dozorir_kvo"));

        // The header's fault, or else what a file renamed over the path
        // on a running server would be refused for.
        const std::string fault = file.loadFault.empty() ? file.answerFault : file.loadFault;
        if (fault.empty()) {
            // Damage only a walk over the records can see: the load's cheap
            // check passes it, as it must pass a good file.
            EXPECT_TRUE(host.log().ErrorLog().empty());
            continue;
        }
        const std::string strLine = "[GETIP] qqwry.dat at \"" + HostPath(strDb) + "\" is damaged: " + fault +
                                    "; every lookup will return empty texts. Check it with ipdb verify.";
        EXPECT_EQ(std::vector<std::string>{strLine}, host.log().ErrorLog());
        // The line goes to the log between opening the file and registering.
        const std::vector<std::string> calls = host.log().Texts();
        ASSERT_EQ(7u, calls.size());
        EXPECT_EQ("ISourceMod::LogError(" + strLine + ")", calls[2]);
        EXPECT_EQ(&host.handle(), host.log().Calls()[2].owner);

        ExpectOnlyEmptyLookups(host);
        const std::vector<std::string> status = host.Console("sm kvo");
        EXPECT_EQ("empty texts: the file was damaged at load: " + fault, StatusField(status, "answers"));
        EXPECT_EQ("none: no file is open", StatusField(status, "records"));
        const std::string refused = StatusField(status, "refused");
        EXPECT_NE(std::string::npos, refused.find(" ago): " + fault)) << refused;
        EXPECT_EQ("8 since load, 0 with failed reads", StatusField(status, "lookups"));
    }
}

TEST(DamagedLoadTest, GoodDatabaseLogsNothing)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    ASSERT_TRUE(OpenAndLoad(host));
    EXPECT_TRUE(host.log().ErrorLog().empty());
    EXPECT_TRUE(host.log().MessageLog().empty());
}

}  // namespace
