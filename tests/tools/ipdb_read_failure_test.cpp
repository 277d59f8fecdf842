// ipdb on a disk that fails a read: strace makes the Nth read() of the
// process fail with EIO, for N across the reads of the database a command
// makes. Each run ends as it does without a failure, or with status 1 and
// the I/O error named on standard error; never with an answer, a line or a
// report of a damaged record made from a read that failed. OUT is then left
// as it was. The reads are those of the whole file, which every command
// answers from.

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
// LeakSanitizer cannot run under ptrace: in the sanitizer build it would
// fail every run at exit.
const char kUnderStrace[] = "ASAN_OPTIONS=detect_leaks=0 ";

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

    // Which of a run's read() calls, counted from 1 as strace counts them,
    // read the database (or, with fromStdin, standard input): the others
    // are the loader's, qemu's where 32-bit programs run emulated, the
    // sanitizers', or of files opened after the database was closed under
    // its descriptor's number (the C library's GBK module), none of them
    // ipdb's to handle.
    std::vector<size_t> ReadsOf(const std::vector<std::string> &args, const std::string &input = std::string(),
                                bool fromStdin = false)
    {
        const std::string trace = m_dir.file("trace");
        Result counted = m_run.Run(args, input,
                                   std::string(kUnderStrace) + "strace -f --seccomp-bpf -qq -e trace=openat,read,close -o " +
                                       ShellQuote(trace) + " ");
        EXPECT_NE(-1, counted.status);
        std::vector<size_t> reads;
        size_t n = 0;
        std::string fd = fromStdin ? "0" : "";
        bool closed = false;
        for (const std::string &line : Lines(kvo_test::ReadFile(trace))) {
            if (!fd.empty() && line.find(" close(" + fd + ")") != std::string::npos) {
                closed = true;
            }
            const size_t open = line.find("openat(");
            const size_t equals = line.rfind("= ");
            if (fd.empty() && open != std::string::npos && line.find(m_db) != std::string::npos &&
                equals != std::string::npos) {
                fd = line.substr(equals + 2);
            }
            const size_t read = line.find(" read(");
            if (read == std::string::npos) {
                continue;
            }
            ++n;
            if (!fd.empty() && !closed && line.compare(read + 6, fd.size() + 1, fd + ",") == 0) {
                reads.push_back(n);
            }
        }
        EXPECT_FALSE(fd.empty()) << "the database is not opened";
        return reads;
    }

    std::vector<size_t> DatabaseReads(const std::vector<std::string> &args) { return ReadsOf(args); }

    // A run of args with read n failing.
    Result RunWithReadFailing(const std::vector<std::string> &args, size_t n, const std::string &input = std::string())
    {
        return m_run.Run(args, input,
                         std::string(kUnderStrace) +
                             "strace -f --seccomp-bpf -qq -o /dev/null -e trace=read "
                             "-e inject=read:error=EIO:when=" +
                             std::to_string(n) + " ");
    }

    // Runs args with read N failing, for N over the run's reads of the
    // database: each one of the first and last 20, and 40 spread between.
    template <typename Check>
    void WithEachReadFailing(const std::vector<std::string> &args, const std::string &out, Check check)
    {
        const std::vector<size_t> reads = DatabaseReads(args);
        ASSERT_GT(reads.size(), 2u);
        std::set<size_t> picks;
        for (size_t i = 0; i < reads.size(); ++i) {
            if (i < 20 || i + 20 >= reads.size() || i % (reads.size() / 40 + 1) == 0) {
                picks.insert(reads[i]);
            }
        }
        size_t failed = 0;
        for (size_t n : picks) {
            SCOPED_TRACE("read " + std::to_string(n) + " failing, of the database's " + std::to_string(reads.size()));
            if (!out.empty()) {
                kvo_test::WriteFile(out, std::string(kPreviousOut));
            }
            const Result result = RunWithReadFailing(args, n);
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
            EXPECT_TRUE(now == kPreviousOut) << "OUT was changed";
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

// Addresses on standard input that cannot be read are not the end of the
// input: the answers stop at the last line read, and the run fails saying
// so, whichever of its reads fails (the last one, which would have found
// the end, too).
TEST_F(IpdbReadFailure, LookupSaysWhenStandardInputCannotBeRead)
{
    std::string input;
    for (size_t i = 0; i < 4000; ++i) {
        input += qqwry::FormatAddress(m_records[i % m_records.size()].start) + "\n";
    }
    const std::vector<std::string> args = {"lookup", "--raw", m_db};
    const Result right = m_run.Run(args, input);
    ASSERT_EQ(0, right.status) << right.err;
    const std::vector<size_t> reads = ReadsOf(args, input, true);
    ASSERT_GE(reads.size(), 3u) << "the input should take several reads";
    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i + 1) + " of standard input's " + std::to_string(reads.size()) + " failing");
        const Result result = RunWithReadFailing(args, reads[i], input);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(0u, right.out.compare(0, result.out.size(), result.out)) << "answers that differ";
        const size_t answered = Lines(result.out).size();
        EXPECT_TRUE(result.out.empty() || result.out.back() == '\n');
        const std::string said = answered == 0 ? "cannot read standard input (Input/output error): no address was read"
                                               : "cannot read standard input after line " + std::to_string(answered) +
                                                     " (Input/output error)";
        EXPECT_NE(std::string::npos, result.err.find(said)) << result.err;
        if (i == 0) {
            EXPECT_EQ(0u, answered);
        }
        if (i + 1 == reads.size()) {
            EXPECT_EQ(right.out, result.out) << "every line read is answered";
        }
    }
}

// Each command reads the file whole, once, and answers from those bytes:
// as many reads of the database for an export, or for a lookup of many
// addresses, as for a lookup of one. A read that fails can then only be
// one of those, before any answer.
TEST_F(IpdbReadFailure, EveryCommandReadsTheFileOnceAndNoMore)
{
    std::vector<std::string> many = {"lookup", "--raw", m_db};
    for (size_t i = 0; i < m_records.size(); i += m_records.size() / 50) {
        many.push_back(qqwry::FormatAddress(m_records[i].start));
    }
    const size_t whole = DatabaseReads({"lookup", "--raw", m_db, "1.2.3.4"}).size();
    ASSERT_GT(whole, 0u);
    EXPECT_EQ(whole, DatabaseReads(many).size()) << "lookup of " << many.size() - 3 << " addresses";
    EXPECT_EQ(whole, DatabaseReads({"export", m_db, m_dir.file("out.tsv")}).size()) << "export";
    EXPECT_EQ(whole, DatabaseReads({"info", m_db}).size()) << "info";
    EXPECT_EQ(whole, DatabaseReads({"verify", m_db}).size()) << "verify";
}

}  // namespace
}  // namespace ipdb_test
