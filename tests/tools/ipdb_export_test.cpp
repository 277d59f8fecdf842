// ipdb export: whole and by address range, and the reasons an export
// cannot start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

using kvo_test::ReadFile;
using kvo_test::WriteFile;

// The sample's lines from the one that starts with first up to, not
// including, the one that starts with stop; in GBK, as the export writes.
std::string SampleLines(const std::string &first, const std::string &stop)
{
    std::string out;
    bool inside = false;
    for (const std::string &line : Lines(SampleTsv())) {
        const std::string start = line.substr(0, line.find('\t'));
        inside = (inside || start == first) && start != stop;
        if (inside) {
            out += line + "\n";
        }
    }
    return ToGbk(out);
}

TEST_F(SampleTest, ExportByRangeRunsFromStartsRecordUpToEndsRecordExclusive)
{
    struct Case {
        const char *start;
        const char *end;
        const char *firstLine;  // start of the first line written
        const char *stopLine;   // start of the first line not written
        int count;
    };
    const Case cases[] = {
        // Addresses inside records select the records that hold them.
        {"192.0.2.5", "192.88.99.7", "192.0.2.0", "192.88.99.0", 4},
        {"0.0.0.0", "1.0.0.0", "0.0.0.0", "1.0.0.0", 1},
        // The end address's own record is never written, also the last.
        {"224.0.0.0", "255.255.255.255", "224.0.0.0", "255.255.255.0", 3},
    };
    for (const Case &c : cases) {
        const std::string out = dir.file("range.tsv");
        Result result = run.Run({"export", db, out, c.start, c.end});
        ASSERT_EQ(result.status, 0) << c.start << " " << result.err;
        EXPECT_EQ(result.out, "wrote " + std::to_string(c.count) + " lines to " + out + "\n");
        EXPECT_EQ(ReadFile(out), SampleLines(c.firstLine, c.stopLine)) << c.start << " " << c.end;
    }

    // Both ends in one record: an empty file, not a failure.
    Result empty = run.Run({"export", db, dir.file("empty.tsv"), "10.1.0.0", "10.2.0.0"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "wrote 0 lines to " + dir.file("empty.tsv") + "\n");
    EXPECT_EQ(ReadFile(dir.file("empty.tsv")), "");
}

TEST_F(SampleTest, ExportThatCannotStartFailsAndLeavesFilesAlone)
{
    const std::string keep = dir.file("keep.tsv");
    WriteFile(keep, std::string("earlier contents\n"));
    const std::string dbBytes = ReadFile(db);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"export", db, keep, "1.2.3", "255.255.255.255"}, "START \"1.2.3\" is not an address"},
        {{"export", db, keep, "1.2.3.4", "1.2.3.4 "}, "END \"1.2.3.4 \" is not an address"},
        {{"export", dir.file("missing.dat"), keep}, "cannot open database"},
        {{"export", db, dir.file("no/such/dir/out.tsv")}, "cannot create " + dir.file("no/such/dir/out.tsv")},
        {{"export", db, db}, "is the database itself"},
    };
    for (const Case &c : cases) {
        Result result = run.Run(c.args);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadFile(keep), "earlier contents\n");
    EXPECT_EQ(ReadFile(db), dbBytes);
    EXPECT_FALSE(Exists(dir.file("no")));
}

TEST_F(SampleTest, ExportShowsProgressOnlyWhenStderrIsATerminal)
{
    const std::string out = dir.file("all.tsv");
    Result piped = run.Run({"export", db, out});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");

    // script(1) gives the program a terminal and copies what it prints.
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    const std::string log = dir.file("terminal.log");
    const std::string command = "script -qec " + ShellQuote(ShellQuote(KVO_IPDB_PATH) + " export " + ShellQuote(db) +
                                                             " " + ShellQuote(out)) +
                                " /dev/null >" + ShellQuote(log) + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(log);
    const std::string shown = ReadFile(log);
    EXPECT_NE(shown.find("exporting 35 records to " + out), std::string::npos) << shown;
    EXPECT_NE(shown.find("wrote 35 lines to " + out), std::string::npos) << shown;
    EXPECT_EQ(FromGbk(ReadFile(out)), SampleTsv());
}

}  // namespace
}  // namespace ipdb_test
