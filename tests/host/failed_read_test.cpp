// A disk or a share that fails its reads under a running server. The test
// puts a write-only descriptor of the same file under the extension's own, so
// that its reads fail in the kernel (EBADF, where a dying disk gives EIO)
// while the file and its stamp stay as they were and the watch sees no
// change; a read-only one puts things right again. Linux: the Windows build
// shares the reader's code, whose failed reads the reader's tests cover.

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "qqwry/tsv.h"
#include "record_generator.h"

namespace {

using namespace host_test;

class FailedReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Larger than the stream's buffer many times over, so that each
        // lookup reads from the file.
        kvo_test::Shape shape;
        shape.nRecords = 20000;
        const std::vector<qqwry::Record> records = kvo_test::GenerateRecords(shape);
        const std::string sourcemod = MakeSourcemodDir(m_dir);
        std::string error;
        ASSERT_TRUE(qqwry::WriteDatabaseFile(DatabasePath(sourcemod), records, &error)) << error;
        for (size_t i = 0; i < records.size(); i += records.size() / 10) {
            m_ips.push_back(qqwry::FormatAddress(records[i].start));
        }
        m_host = std::make_unique<TestHost>(sourcemod);
        ASSERT_TRUE(OpenAndLoad(*m_host));
        m_native = m_host->shareSys().FindNative("dozorir_kvo");
        ASSERT_NE(nullptr, m_native);
        m_db = DatabasePath(sourcemod);
        for (const std::string &ip : m_ips) {
            m_right.push_back(Answer(ip));
            ASSERT_NE("\t", m_right.back()) << ip;
        }
    }

    std::string Answer(const std::string &ip)
    {
        const LookupResult result = Lookup(m_native, ip, 256, 256, false);
        return result.country + "\t" + result.location;
    }

    // Opens the database with these flags and puts the new descriptor under
    // the one the extension reads.
    void PutUnderTheStream(int flags)
    {
        ASSERT_EQ(1, OpenDescriptorsOn(m_db));
        int extension = -1;
        const std::string target = std::filesystem::canonical(m_db).string();
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec) == target) {
                extension = std::stoi(entry.path().filename().string());
            }
        }
        ASSERT_GE(extension, 0);
        const int other = open(m_db.c_str(), flags);
        ASSERT_GE(other, 0) << std::strerror(errno);
        ASSERT_EQ(extension, dup2(other, extension)) << std::strerror(errno);
        close(other);
    }

    // Every address answers right or empty; returns how many were empty.
    size_t ExpectRightOrEmpty()
    {
        size_t empty = 0;
        for (size_t i = 0; i < m_ips.size(); ++i) {
            const std::string answer = Answer(m_ips[i]);
            if (answer == "\t") {
                ++empty;
            } else {
                EXPECT_EQ(m_right[i], answer) << m_ips[i];
            }
        }
        return empty;
    }

    void ExpectAllRight()
    {
        for (size_t i = 0; i < m_ips.size(); ++i) {
            EXPECT_EQ(m_right[i], Answer(m_ips[i])) << m_ips[i];
        }
    }

    ::testing::AssertionResult IsReadFailureLine(const std::string &line) const
    {
        const std::string head = "[GETIP] qqwry.dat at \"" + HostPath(m_db) + "\" cannot be read: read error at offset 0x";
        const std::string tail = ": " + std::string(std::strerror(EBADF)) +
                                 "; lookups whose reads fail return empty texts, and this is not logged again until "
                                 "a lookup succeeds. Check the disk or the network share that holds the file.";
        if (line.compare(0, head.size(), head) == 0 && line.size() > head.size() + tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "not the read failure line: " << line;
    }

    kvo_test::TempDir m_dir;
    std::unique_ptr<TestHost> m_host;
    SPVM_NATIVE_FUNC m_native = nullptr;
    std::string m_db;
    std::vector<std::string> m_ips;
    std::vector<std::string> m_right;
};

TEST_F(FailedReadTest, AnswersEmptyLogsOnceAndRecovers)
{
    PutUnderTheStream(O_WRONLY);
    EXPECT_GT(ExpectRightOrEmpty(), m_ips.size() / 2);
    EXPECT_GT(ExpectRightOrEmpty(), m_ips.size() / 2);
    ASSERT_EQ(1u, m_host->log().ErrorLog().size());
    EXPECT_TRUE(IsReadFailureLine(m_host->log().ErrorLog()[0]));

    // The next lookup reads again, and nothing more is logged.
    PutUnderTheStream(O_RDONLY);
    ExpectAllRight();
    EXPECT_EQ(1u, m_host->log().ErrorLog().size());

    // Failing again after a success is told again, once.
    PutUnderTheStream(O_WRONLY);
    EXPECT_GT(ExpectRightOrEmpty(), 0u);
    ASSERT_EQ(2u, m_host->log().ErrorLog().size());
    EXPECT_TRUE(IsReadFailureLine(m_host->log().ErrorLog()[1]));
    EXPECT_TRUE(m_host->log().MessageLog().empty());
}

// What `sm kvo` tells of it: the reads failing and why, the lookups that
// failed, and an address that cannot be answered; then the healing.
TEST_F(FailedReadTest, StatusTellsTheReadsFailing)
{
    PutUnderTheStream(O_WRONLY);
    const size_t nEmpty = ExpectRightOrEmpty();
    ASSERT_GT(nEmpty, 0u);
    std::vector<std::string> status = m_host->Console("sm kvo");
    const std::string answers = StatusField(status, "answers");
    const std::string head = "empty texts from lookups whose reads fail: read error at offset 0x";
    EXPECT_EQ(head, answers.substr(0, head.size()));
    EXPECT_NE(std::string::npos, answers.find(std::strerror(EBADF))) << answers;
    EXPECT_EQ(std::to_string(2 * m_ips.size()) + " since load, " + std::to_string(nEmpty) + " with failed reads",
              StatusField(status, "lookups"));
    const std::vector<std::string> answer = m_host->Console("sm kvo " + m_ips[5]);
    ASSERT_EQ(1u, answer.size());
    const std::string failed = m_ips[5] + ": no answer: the reads failed: read error at offset 0x";
    EXPECT_EQ(failed, answer[0].substr(0, failed.size()));

    PutUnderTheStream(O_RDONLY);
    ExpectAllRight();
    status = m_host->Console("sm kvo");
    EXPECT_EQ("from the file", StatusField(status, "answers"));
}

}  // namespace

#endif
