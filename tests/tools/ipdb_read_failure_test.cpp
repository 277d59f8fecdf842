// ipdb on a disk that fails a read: strace makes the Nth read() of the
// process fail with EIO, for N across all the reads a command makes. Each
// run ends as it does without a failure, or with status 1 and the I/O error
// named on standard error; never with an answer, a line or a report of a
// damaged record made from a read that failed. OUT is then left as it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ipdb_runner.h"
#include "qqwry/tsv.h"
#include "record_generator.h"

namespace ipdb_test {
namespace {

const char kPreviousOut[] = "OUT as it was\n";

class IpdbReadFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, std::system("strace -V >/dev/null 2>&1"))
            << "these tests make reads fail through strace: install it (apt-get install strace)";
        kvo_test::Shape shape;
        shape.nRecords = 1000;
        shape.bVaried = true;
        m_records = kvo_test::GenerateRecords(shape);
        std::string error;
        ASSERT_TRUE(qqwry::WriteDatabaseFile(m_db, m_records, &error)) << error;
    }

    // The read() calls a run makes, counted by strace, and how many of them
    // come before the database is opened: the loader's, or qemu's where
    // 32-bit programs run emulated, which are not ipdb's to handle.
    size_t CountReads(const std::vector<std::string> &args, size_t *before)
    {
        const std::string trace = m_dir.file("trace");
        Result counted =
            m_run.Run(args, "", "strace -f --seccomp-bpf -qq -e trace=openat,read -o " + ShellQuote(trace) + " ");
        EXPECT_NE(-1, counted.status);
        size_t reads = 0;
        *before = 0;
        bool opened = false;
        for (const std::string &line : Lines(kvo_test::ReadFile(trace))) {
            if (!opened && line.find("openat(") != std::string::npos && line.find(m_db) != std::string::npos) {
                opened = true;
                *before = reads;
            }
            reads += line.find(" read(") != std::string::npos ? 1 : 0;
        }
        EXPECT_TRUE(opened) << "the database is not opened";
        return reads;
    }

    // Runs args with read N failing, for N over the reads the run makes from
    // the database's open on: each one of the first and last 20, and 40
    // spread between.
    template <typename Check>
    void WithEachReadFailing(const std::vector<std::string> &args, const std::string &out, Check check)
    {
        size_t before = 0;
        const size_t reads = CountReads(args, &before);
        ASSERT_GT(reads, before + 2);
        std::set<size_t> picks;
        for (size_t n = before + 1; n <= reads; ++n) {
            if (n <= before + 20 || n + 20 > reads || n % ((reads - before) / 40 + 1) == 0) {
                picks.insert(n);
            }
        }
        size_t failed = 0;
        for (size_t n : picks) {
            SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " failing");
            if (!out.empty()) {
                kvo_test::WriteFile(out, std::string(kPreviousOut));
            }
            const Result result = m_run.Run(args, "",
                                            "strace -f --seccomp-bpf -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when=" +
                                                std::to_string(n) + " ");
            if (result.status != 0 && result.err.find("Input/output error") != std::string::npos) {
                ++failed;
            }
            check(result);
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(failed, 0u) << "no run saw a read fail";
    }

    static bool NamesReadError(const Result &result)
    {
        return result.err.find("read error at offset 0x") != std::string::npos &&
               result.err.find("Input/output error") != std::string::npos;
    }

    Runner m_run;
    kvo_test::TempDir m_dir;
    std::string m_db = m_dir.file("qqwry.dat");
    std::vector<qqwry::Record> m_records;
};

TEST_F(IpdbReadFailure, ExportIsRightOrFailsAndLeavesOutAsItWas)
{
    const std::string out = m_dir.file("out.tsv");
    const std::vector<std::string> args = {"export", m_db, out};
    ASSERT_EQ(0, m_run.Run(args).status);
    const std::string right = kvo_test::ReadFile(out);
    WithEachReadFailing(args, out, [&](const Result &result) {
        const std::string now = kvo_test::ReadFile(out);
        if (result.status == 0) {
            EXPECT_TRUE(now == right) << "status 0 with another export";
        } else {
            EXPECT_EQ(1, result.status);
            EXPECT_TRUE(NamesReadError(result)) << result.err;
            EXPECT_EQ(kPreviousOut, now);
        }
    });
}

TEST_F(IpdbReadFailure, LookupAnswersRightOrSaysWhichAddressHasNoAnswer)
{
    std::vector<std::string> args = {"lookup", "--format", "tsv", m_db};
    for (size_t i = 0; i < m_records.size(); i += m_records.size() / 12) {
        args.push_back(qqwry::FormatAddress(m_records[i].start + 1));
    }
    const Result right = m_run.Run(args);
    ASSERT_EQ(0, right.status) << right.err;
    const std::vector<std::string> rightLines = Lines(right.out);
    ASSERT_EQ(args.size() - 4, rightLines.size());
    WithEachReadFailing(args, "", [&](const Result &result) {
        const std::vector<std::string> lines = Lines(result.out);
        if (lines.empty()) {
            // The database could not be read before any lookup.
            EXPECT_EQ(1, result.status);
            EXPECT_TRUE(NamesReadError(result)) << result.err;
            return;
        }
        ASSERT_EQ(rightLines.size(), lines.size()) << "one line per address";
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string &address = args[4 + i];
            if (lines[i] == rightLines[i]) {
                continue;
            }
            EXPECT_EQ(address + "\t\t\t\t", lines[i]) << "another answer for " << address;
            EXPECT_NE(std::string::npos, result.err.find("\"" + address + "\": cannot read " + m_db + ": read error at offset 0x"))
                << result.err;
        }
        EXPECT_EQ(result.status == 0, result.out == right.out && result.err == right.err) << result.err;
        EXPECT_EQ(std::string::npos, result.err.find("damaged")) << result.err;
    });
}

TEST_F(IpdbReadFailure, VerifyAndInfoReportAReadErrorNotADamagedRecord)
{
    for (const char *command : {"verify", "info"}) {
        SCOPED_TRACE(command);
        const std::vector<std::string> args = {command, m_db};
        const Result right = m_run.Run(args);
        ASSERT_EQ(0, right.status) << right.err;
        WithEachReadFailing(args, "", [&](const Result &result) {
            if (result.status == 0) {
                EXPECT_EQ(right.out, result.out);
                return;
            }
            EXPECT_EQ(1, result.status);
            EXPECT_TRUE(NamesReadError(result)) << result.err;
            EXPECT_EQ(std::string::npos, result.out.find("damaged")) << result.out;
            EXPECT_EQ(std::string::npos, result.err.find("damaged")) << result.err;
        });
    }
}

}  // namespace
}  // namespace ipdb_test
