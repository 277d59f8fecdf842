// A new database put in place while the extension runs. Renamed over the
// path (mv), a sound file is taken up at the next look, at most a second
// later; written over in place (cp, copy /y), the open stream would read old
// and new bytes mixed, so lookups answer empty texts until the file has
// stood still for 2 seconds and passes the load check. A damaged file never
// replaces a sound one, and the admin hears of each file once. Each case
// waits on the real clock, as a server would: a few seconds, no more.
//
// On Windows the copies and moves go through wine's own cmd, and no rename
// goes over a file the extension holds open: Windows refuses it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "ipip_writer.h"
#include "open_failure.h"

namespace {

using namespace host_test;

const std::string kTokyoGbk = "\xB6\xAB\xBE\xA9";  // 东京, as long as 北京
// A look at the file happens at most once a second: waiting this long
// makes sure the next lookup takes one.
const std::chrono::milliseconds kPastLookInterval(1100);

void Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

std::string ChangedLine(const std::string &strDb)
{
    std::string line = "[GETIP] qqwry.dat at \"" + HostPath(strDb) +
                       "\" was changed on disk after the extension opened it; lookups return empty texts until the "
                       "file has stood unchanged for 2 seconds and passes the load check, then answer from it.";
#if !defined(_WIN32)
    line += " To replace the file without this gap, copy the new one beside it and rename it over the old one (mv).";
#endif
    return line;
}

std::string TakenUpLine(const std::string &strDb, unsigned int nRecords, const std::string &edition)
{
    return "[GETIP] qqwry.dat at \"" + HostPath(strDb) + "\" taken up: " + std::to_string(nRecords) +
           " records, edition \"" + edition + "\"; lookups answer from it.";
}

std::string RefusedLine(const std::string &strDb, const std::string &fault, bool bOpenBefore)
{
    return "[GETIP] qqwry.dat at \"" + HostPath(strDb) + "\" is not taken up: " + fault + "; lookups go on answering " +
           (bOpenBefore ? "from the file opened before" : "empty texts") + ". Check it with ipdb verify.";
}

// The sample with 1.0.0.1 in 东京 and one record more: 8 records, the last
// (the edition's place) holding 广播地址 as before.
std::string NewDatabase(const kvo_test::TempDir &dir)
{
    std::vector<qqwry::Record> records = SampleRecords();
    records[1].location = kTokyoGbk;
    records.push_back({Ip(9, 0, 0, 0), Ip(9, 255, 255, 255), kUsaGbk, kGoogleGbk});
    std::sort(records.begin(), records.end(),
              [](const qqwry::Record &a, const qqwry::Record &b) { return a.start < b.start; });
    std::string strPath = dir.file("new.dat");
    std::string strError;
    EXPECT_TRUE(qqwry::WriteDatabaseFile(strPath, records, &strError)) << strError;
    return kvo_test::ReadFile(strPath);
}
const unsigned int kNewRecords = 8;
const std::string &kEditionUtf8 = kSampleEditionUtf8;  // the new file keeps the last record

// A file cut short, as a copy still under way leaves it: its index lies
// past its end.
std::string Damaged(const std::string &strSound)
{
    return strSound.substr(0, strSound.size() - 10);
}

std::string LocationOf(TestHost &host, const char *ip = "1.0.0.1")
{
    return host_test::Lookup(host.shareSys().FindNative("dozorir_kvo"), ip, 64, 64, false).location;
}

// Looks up 1.0.0.1 every 100 ms until it answers `want`, for at most 8
// seconds; the milliseconds it took, or -1.
long long MillisecondsUntil(TestHost &host, const std::string &want)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (LocationOf(host) == want) {
            return waited.count();
        }
        if (waited > std::chrono::seconds(8)) {
            return -1;
        }
        Sleep(std::chrono::milliseconds(100));
    }
}

// Writes bytes over the file in place, keeping the file, as cp does; on
// Windows through cmd's copy /y from a file beside it.
void CopyInPlace(const kvo_test::TempDir &dir, const std::string &strDb, const std::string &bytes)
{
#if defined(_WIN32)
    const std::string strSource = dir.file("copy-source.dat");
    kvo_test::WriteFile(strSource, bytes);
    const std::string command = "copy /y \"" + HostPath(strSource) + "\" \"" + HostPath(strDb) + "\" >nul";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
#else
    (void)dir;
    kvo_test::WriteFile(strDb, bytes);
#endif
}

// Puts a new file in place of the path by a rename, as mv (move /y) does:
// a file written a while before (fetched and checked, then moved), unless
// bJustWritten.
void RenameOver(const kvo_test::TempDir &dir, const std::string &strDb, const std::string &bytes,
                bool bJustWritten = false)
{
    const std::string strNew = dir.file("renamed.dat");
    kvo_test::WriteFile(strNew, bytes);
    if (!bJustWritten) {
        std::filesystem::last_write_time(strNew,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    }
#if defined(_WIN32)
    const std::string command = "move /y \"" + HostPath(strNew) + "\" \"" + HostPath(strDb) + "\" >nul";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
#else
    std::filesystem::rename(strNew, strDb);
#endif
}

// One line of `sm kvo`'s status, typed at the host's console. It takes the
// look a lookup would take.
std::string Status(TestHost &host, const std::string &label)
{
    return StatusField(host.Console("sm kvo"), label);
}

// The tail of the status's "opened" line: how the file came.
::testing::AssertionResult OpenedBy(TestHost &host, const std::string &how)
{
    const std::string opened = Status(host, "opened");
    if (opened.size() >= how.size() + 2 && opened.compare(opened.size() - how.size() - 2, std::string::npos,
                                                          ", " + how) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "opened: " << opened;
}

class ChangedDatabaseTest : public LoadedNativeTest {
protected:
    std::string Db() const { return DatabasePath(m_dir.file("sourcemod")); }
};

TEST_F(ChangedDatabaseTest, CopyInPlaceAnswersEmptyThenFromTheNewFileOnceItStandsStill)
{
    ASSERT_EQ(kBeijingGbk, LocationOf(*m_host));
    const std::string strNew = NewDatabase(m_dir);
    CopyInPlace(m_dir, Db(), strNew);
    const auto written = std::chrono::steady_clock::now();
    Sleep(kPastLookInterval);

    // The look that sees the change stops the answers at once.
    ExpectOnlyEmptyLookups(*m_host);
    EXPECT_EQ(std::vector<std::string>{ChangedLine(Db())}, m_host->log().ErrorLog());
    EXPECT_EQ("empty texts: the file was changed on disk; it is taken back once it has stood unchanged for 2 "
              "seconds and passes the load check",
              Status(*m_host, "answers"));
    EXPECT_EQ(std::vector<std::string>{"1.0.0.1: no answer: no database is open: the file was changed on disk; it is "
                                       "taken back once it has stood unchanged for 2 seconds and passes the load check"},
              m_host->Console("sm kvo 1.0.0.1"));

    const long long waited = MillisecondsUntil(*m_host, kTokyoGbk);
    ASSERT_NE(-1, waited) << "the new file was not taken back";
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - written).count();
    EXPECT_GE(since, 2000) << "taken back before it stood still for 2 seconds";
    EXPECT_EQ(kGoogleGbk, LocationOf(*m_host, "9.1.2.3"));
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
    EXPECT_EQ(1u, m_host->log().ErrorLog().size());
    EXPECT_EQ("from the file", Status(*m_host, "answers"));
    EXPECT_EQ("8, edition \"" + kEditionUtf8 + "\"", Status(*m_host, "records"));
    EXPECT_TRUE(OpenedBy(*m_host, "by a copy in place"));
}

TEST_F(ChangedDatabaseTest, DamagedCopyInPlaceIsNotTakenBackAndIsReportedOnce)
{
    const std::string strSound = NewDatabase(m_dir);
    CopyInPlace(m_dir, Db(), Damaged(strSound));
    Sleep(kPastLookInterval);
    ExpectOnlyEmptyLookups(*m_host);
    // Standing still, it is tried and refused, once.
    for (int i = 0; i < 4; ++i) {
        Sleep(kPastLookInterval);
        ExpectOnlyEmptyLookups(*m_host);
    }
    const std::vector<std::string> expected = {
        ChangedLine(Db()),
        RefusedLine(Db(), "its index lies outside the file (" + std::to_string(strSound.size() - 10) + " bytes)", false)};
    EXPECT_EQ(expected, m_host->log().ErrorLog());
    EXPECT_TRUE(m_host->log().MessageLog().empty());
    const std::string fault = "its index lies outside the file (" + std::to_string(strSound.size() - 10) + " bytes)";
    EXPECT_EQ("empty texts: the file at the path was refused: " + fault, Status(*m_host, "answers"));
    const std::string refused = Status(*m_host, "refused");
    EXPECT_EQ(": " + fault, refused.substr(refused.find(" ago): ") + 5)) << refused;

    // The copy finished after all: taken back.
    CopyInPlace(m_dir, Db(), strSound);
    EXPECT_NE(-1, MillisecondsUntil(*m_host, kTokyoGbk));
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
}

// A quiet server: the copy stood still for longer than the steady time
// before any lookup came. The lookup that sees the change takes the file
// up at once, by its time, rather than a look 2 seconds later.
TEST_F(ChangedDatabaseTest, CopyInPlaceThatStoodStillIsTakenUpByTheFirstLookup)
{
    ASSERT_EQ(kBeijingGbk, LocationOf(*m_host));
    CopyInPlace(m_dir, Db(), NewDatabase(m_dir));
    Sleep(std::chrono::milliseconds(2600));
    EXPECT_EQ(kTokyoGbk, LocationOf(*m_host));
    EXPECT_EQ(std::vector<std::string>{ChangedLine(Db())}, m_host->log().ErrorLog());
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
}

// A server that loaded a damaged file answers empty texts; a sound file
// moved into its place is taken up at the next look. On Windows too: the
// damaged file was closed at load, so nothing holds it open.
TEST(DamagedLoadRecoveryTest, SoundFileRenamedOverIsTakenUp)
{
    kvo_test::TempDir dir;
    const std::string strSourcemod = MakeSourcemodDir(dir);
    const std::string strDb = DatabasePath(strSourcemod);
    const std::string strSound = kvo_test::ReadFile(strDb);
    kvo_test::WriteFile(strDb, Damaged(strSound));
    TestHost host(strSourcemod);
    ASSERT_TRUE(OpenAndLoad(host));
    ASSERT_EQ(1u, host.log().ErrorLog().size());
    ExpectOnlyEmptyLookups(host);
    EXPECT_EQ("empty texts: the file was damaged at load: its index lies outside the file (" +
                  std::to_string(strSound.size() - 10) + " bytes)",
              Status(host, "answers"));

    // Not tried again while it stays as it was.
    Sleep(kPastLookInterval);
    ExpectOnlyEmptyLookups(host);
    EXPECT_EQ(1u, host.log().ErrorLog().size());

    RenameOver(dir, strDb, NewDatabase(dir));
    Sleep(kPastLookInterval);
    EXPECT_EQ(kTokyoGbk, LocationOf(host));
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(strDb, kNewRecords, kEditionUtf8)}, host.log().MessageLog());
    EXPECT_EQ(1u, host.log().ErrorLog().size());
    EXPECT_EQ("from the file", Status(host, "answers"));
    EXPECT_TRUE(OpenedBy(host, "by a rename"));
}

#ifndef _WIN32
TEST_F(ChangedDatabaseTest, SoundFileRenamedOverIsTakenUpAfterTheInterval)
{
    ASSERT_EQ(kBeijingGbk, LocationOf(*m_host));
    RenameOver(m_dir, Db(), NewDatabase(m_dir));
    Sleep(kPastLookInterval);
    EXPECT_EQ(kTokyoGbk, LocationOf(*m_host));
    EXPECT_EQ(kGoogleGbk, LocationOf(*m_host, "9.1.2.3"));
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
    EXPECT_TRUE(m_host->log().ErrorLog().empty());
    // The old file's descriptor went with it.
    EXPECT_EQ(1, OpenDescriptorsOn(Db()));
}

// A file written just now under a new name and moved over the path, as a
// download or a cp to a fresh name may leave it, is not trusted whole: the
// old answers go on until it has stood still, and nothing is refused on the
// way.
TEST_F(ChangedDatabaseTest, FileJustWrittenAndRenamedOverIsTakenUpOnceItStandsStill)
{
    RenameOver(m_dir, Db(), NewDatabase(m_dir), true);
    Sleep(kPastLookInterval);
    EXPECT_EQ(kBeijingGbk, LocationOf(*m_host));
    EXPECT_NE(-1, MillisecondsUntil(*m_host, kTokyoGbk));
    EXPECT_TRUE(m_host->log().ErrorLog().empty());
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
}

// A download that made the file at its full size first, header written and
// zeros where the records will come, then stalled: its header passes the
// load check, but its index points into the header. It is refused, once;
// the old answers go on; once its bytes are all there it is taken up.
TEST_F(ChangedDatabaseTest, FileMadeAtFullSizeWithZerosIsNotTakenUp)
{
    const std::string strSound = NewDatabase(m_dir);
    std::string strZeros(strSound.size(), '\0');
    strZeros.replace(0, 8, strSound, 0, 8);
    std::filesystem::remove(Db());
    kvo_test::WriteFile(Db(), strZeros);
    std::filesystem::last_write_time(Db(), std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    for (int i = 0; i < 3; ++i) {
        Sleep(kPastLookInterval);
        EXPECT_EQ(kBeijingGbk, LocationOf(*m_host)) << "look " << i;
    }
    EXPECT_EQ(std::vector<std::string>{RefusedLine(Db(),
                                                   "its index records point into its header, as in a file whose "
                                                   "records are not written yet",
                                                   true)},
              m_host->log().ErrorLog());

    CopyInPlace(m_dir, Db(), strSound);
    EXPECT_NE(-1, MillisecondsUntil(*m_host, kTokyoGbk));
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
}

TEST_F(ChangedDatabaseTest, DamagedFileRenamedOverLeavesTheOldAnswersAndIsReportedOnce)
{
    const std::string strSound = NewDatabase(m_dir);
    RenameOver(m_dir, Db(), Damaged(strSound));
    for (int i = 0; i < 3; ++i) {
        Sleep(kPastLookInterval);
        EXPECT_EQ(kBeijingGbk, LocationOf(*m_host)) << "look " << i;
    }
    const std::vector<std::string> expected = {
        RefusedLine(Db(), "its index lies outside the file (" + std::to_string(strSound.size() - 10) + " bytes)", true)};
    EXPECT_EQ(expected, m_host->log().ErrorLog());
    EXPECT_TRUE(m_host->log().MessageLog().empty());
}

TEST_F(ChangedDatabaseTest, RemovedFileLeavesTheOldAnswersAndIsReportedOnce)
{
    std::filesystem::remove(Db());
    for (int i = 0; i < 2; ++i) {
        Sleep(kPastLookInterval);
        EXPECT_EQ(kBeijingGbk, LocationOf(*m_host)) << "look " << i;
    }
    EXPECT_EQ(std::vector<std::string>{"[GETIP] qqwry.dat at \"" + Db() +
                                       "\" was removed; lookups go on answering from the file opened before until a "
                                       "file is put there."},
              m_host->log().ErrorLog());
    EXPECT_EQ("from the file opened before: the file at the path was removed", Status(*m_host, "answers"));
    EXPECT_TRUE(OpenedBy(*m_host, "at load"));
}

// A new file that cannot be opened (its permissions, the server's
// descriptors used up, the disk) is tried again at each look, and the admin
// hears of it once: what stops the open heals without a change to the file,
// as a chmod after a copy of a file the server may not read.
TEST_F(ChangedDatabaseTest, FileThatCannotBeOpenedIsTriedAgainAtEachLook)
{
    OpenFailure failure;
    std::string error;
    ASSERT_TRUE(failure.Start(m_host->Library(), Db(), &error)) << error;
    RenameOver(m_dir, Db(), NewDatabase(m_dir));
    for (int i = 0; i < 3; ++i) {
        Sleep(kPastLookInterval);
        EXPECT_EQ(kBeijingGbk, LocationOf(*m_host)) << "look " << i;
    }
    EXPECT_EQ(std::vector<std::string>{RefusedLine(Db(), "it cannot be opened: Permission denied", true)},
              m_host->log().ErrorLog());
    EXPECT_TRUE(m_host->log().MessageLog().empty());

    failure.Stop();
    Sleep(kPastLookInterval);
    EXPECT_EQ(kTokyoGbk, LocationOf(*m_host));
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), kNewRecords, kEditionUtf8)}, m_host->log().MessageLog());
    EXPECT_EQ(1u, m_host->log().ErrorLog().size());
}

// Its permissions changed, the file keeps its bytes: the check must not
// take it for a new file, though its change time moves.
TEST_F(ChangedDatabaseTest, PermissionChangeIsNoChange)
{
    ASSERT_EQ(kBeijingGbk, LocationOf(*m_host));
    std::filesystem::permissions(Db(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    Sleep(kPastLookInterval);
    EXPECT_EQ(kBeijingGbk, LocationOf(*m_host));
    EXPECT_TRUE(m_host->log().ErrorLog().empty());
    EXPECT_TRUE(m_host->log().MessageLog().empty());
}

// The README's recipe on Linux: today's data, published as an IPIP.net
// file, imported beside the database and moved over it, is taken up by the
// running server with its edition.
TEST_F(ChangedDatabaseTest, ImportedEditionMovedOverIsTakenUp)
{
    ASSERT_EQ(kBeijingGbk, LocationOf(*m_host));
    kvo_test::IpipWriter ipip;
    ipip.Add("0.0.0.0/8", ipip.Record({"IANA", "", "", "", "", "保留地址", "", ""}));
    ipip.Add("1.0.0.0/24", ipip.Record({"日本", "", "", "", "", "东京", "JP", "AS"}));
    ipip.Add("255.255.255.0/24", ipip.Record({"纯真网络", "", "", "", "", "2026年09月16日IP数据", "", ""}));
    const std::string strSource = m_dir.file("qqwry.ipdb");
    kvo_test::WriteFile(strSource, ipip.Bytes());
    const std::string command = std::string("'") + KVO_IPDB_PATH + "' import '" + strSource + "' '" + Db() +
                                ".new' >/dev/null && mv '" + Db() + ".new' '" + Db() + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;

    ASSERT_NE(-1, MillisecondsUntil(*m_host, kTokyoGbk)) << "the imported file was not taken up";
    // As the extension names it: the last record's location text.
    const std::string edition = "2026年09月16日IP数据";
    // IANA, 东京, the gap after it, the edition's range.
    EXPECT_EQ(std::vector<std::string>{TakenUpLine(Db(), 4, edition)}, m_host->log().MessageLog());
    EXPECT_EQ("4, edition \"" + edition + "\"", Status(*m_host, "records"));
    const SPVM_NATIVE_FUNC native = m_host->shareSys().FindNative("dozorir_kvo");
    EXPECT_EQ("\xB4\xBF\xD5\xE6\xCD\xF8\xC2\xE7",  // 纯真网络
              host_test::Lookup(native, "255.255.255.255", 64, 64, false).country);
}
#endif

}  // namespace
