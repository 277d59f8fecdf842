// ipdb export: whole and by address range, and the reasons an export
// cannot start.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../reader/db_image.h"
#include "ipdb_runner.h"
#include "judged_texts.h"
#include "qqwry/builder.h"
#include "progress.h"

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
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "wrote " + std::to_string(c.count) + " lines to " + out + "\n");
        EXPECT_EQ(ReadFile(out), SampleLines(c.firstLine, c.stopLine)) << c.start << " " << c.end;
    }

    // Both ends in one record, the same address twice included: an empty
    // file, not a failure.
    const std::pair<const char *, const char *> oneRecord[] = {
        {"10.1.0.0", "10.2.0.0"},
        {"10.1.2.3", "10.1.2.3"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
    };
    for (const auto &range : oneRecord) {
        const std::string out = dir.file("empty.tsv");
        WriteFile(out, std::string("earlier contents\n"));
        Result empty = run.Run({"export", db, out, range.first, range.second});
        EXPECT_EQ(empty.status, 0) << range.first << " " << empty.err;
        EXPECT_EQ(empty.err, "wrote 0 lines to " + out +
                                 "\nipdb export: START and END lie in the same record, and END's record is never "
                                 "written; to include it, give an END in a later record\n");
        EXPECT_EQ(ReadFile(out), "") << range.first;
    }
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
        {{"export", db, keep, "1.2.3", "255.255.255.255"},
         "START \"1.2.3\" is not an address: it has fewer than 7 characters; an address is at least 7 characters of "
         "digits and dots, no two dots side by side, such as 192.168.0.1\n"},
        {{"export", db, keep, "1.2.3.4", "1.2.3.4 "},
         "END \"1.2.3.4 \" is not an address: it holds a character other than a digit or a dot"},
        {{"export", db, keep, "1.2.3.4", "1.2..3.4"}, "END \"1.2..3.4\" is not an address: it has two dots side by side"},
        {{"export", dir.file("missing.dat"), keep}, "cannot open database"},
        {{"export", db, dir.file("no/such/dir/out.tsv")}, "cannot create " + dir.file("no/such/dir/out.tsv.")},
        {{"export", db, db}, "is the database itself"},
        // START above END, OUT present, absent or standard output; a loose
        // text is compared as the address it is read as, and said to be.
        {{"export", db, keep, "192.168.0.0", "10.0.0.0"},
         "ipdb export: the start address 192.168.0.0 is above the end address 10.0.0.0: give the lower address "
         "first\n"},
        {{"export", db, dir.file("absent.tsv"), "10.0.0.1", "10.0.0.0"},
         "the start address 10.0.0.1 is above the end address 10.0.0.0"},
        {{"export", "--utf8", db, "-", "255.255.255.255", "0.0.0.0"},
         "the start address 255.255.255.255 is above the end address 0.0.0.0"},
        {{"export", db, keep, "999.1.1.1", "200.0.0.0"},
         "the start address 999.1.1.1 (read as 231.1.1.1) is above the end address 200.0.0.0"},
        {{"export", db, keep, "200.0.0.0", "1.2.3.4.5"},
         "the start address 200.0.0.0 is above the end address 1.2.3.4.5 (read as 2.3.4.5)"},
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
    EXPECT_FALSE(Exists(dir.file("absent.tsv")));
}

// OUT replaced keeps what an admin set on it: its permission bits (the
// set-ID and sticky bits aside), owner and group; through a link, those of
// the file linked to. A new OUT gets the mode the umask gives any new file.
TEST_F(SampleTest, ReplacedOutKeepsItsModeOwnerAndGroup)
{
    namespace fs = std::filesystem;
    const std::string tsv = dir.file("sample.tsv");
    ASSERT_EQ(run.Run({"export", "--utf8", db, tsv}).status, 0);
    // As root, the file is also given to another owner and group, which a
    // replacement must keep.
    const bool root = geteuid() == 0;
    struct Case {
        mode_t mode;
        mode_t kept;
    };
    const Case cases[] = {{0444, 0444}, {0640, 0640}, {0600, 0600}, {0755, 0755}, {04775, 0775}, {01644, 0644}};
    for (const char *command : {"export", "build"}) {
        for (const Case &c : cases) {
            for (const bool linked : {false, true}) {
                SCOPED_TRACE(std::string(command) + " over mode " + std::to_string(c.mode) +
                             (linked ? " through a link" : ""));
                const std::string file = dir.file("kept.out");
                const std::string out = linked ? dir.file("link.out") : file;
                fs::remove(file);
                fs::remove(out);
                WriteFile(file, std::string("earlier\n"));
                if (linked) {
                    fs::create_symlink(file, out);
                }
                ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
                if (root) {
                    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
                }
                const std::vector<std::string> args = std::string(command) == "export"
                                                          ? std::vector<std::string>{"export", db, out}
                                                          : std::vector<std::string>{"build", "--utf8", tsv, out};
                Result result = run.Run(args, "", "umask 022; ");
                ASSERT_EQ(result.status, 0) << result.err;
                EXPECT_NE(ReadFile(file), "earlier\n");
                struct stat st;
                ASSERT_EQ(stat(file.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, c.kept) << std::oct << (st.st_mode & 07777);
                if (root) {
                    EXPECT_EQ(st.st_uid, 65534u);
                    EXPECT_EQ(st.st_gid, 65534u);
                }
                EXPECT_TRUE(!linked || fs::is_symlink(out));
            }
        }
        for (const auto &[umask, mode] : {std::pair<const char *, mode_t>{"022", 0644}, {"077", 0600}}) {
            SCOPED_TRACE(std::string(command) + " to a new file under umask " + umask);
            const std::string out = dir.file("new.out");
            fs::remove(out);
            const std::vector<std::string> args = std::string(command) == "export"
                                                      ? std::vector<std::string>{"export", db, out}
                                                      : std::vector<std::string>{"build", "--utf8", tsv, out};
            Result result = run.Run(args, "", std::string("umask ") + umask + "; ");
            ASSERT_EQ(result.status, 0) << result.err;
            struct stat st;
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
        }
    }
}

TEST_F(SampleTest, ExportToStandardOutputInUtf8)
{
    Result gbk = run.Run({"export", db, "-"});
    EXPECT_EQ(gbk.status, 0) << gbk.err;
    EXPECT_EQ(gbk.out, ToGbk(SampleTsv()));
    EXPECT_EQ(gbk.err, "wrote 35 lines to standard output\n");

    Result utf8 = run.Run({"export", "--utf8", db, "-", "192.0.2.0", "192.88.99.0"});
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, FromGbk(SampleLines("192.0.2.0", "192.88.99.0")));
    EXPECT_EQ(utf8.err, "wrote 4 lines to standard output\n");

    // A UTF-8 export builds back into the very same database.
    const std::string out = dir.file("utf8.tsv");
    ASSERT_EQ(run.Run({"export", db, out, "--utf8"}).status, 0);
    EXPECT_EQ(ReadFile(out), SampleTsv());
    ASSERT_EQ(run.Run({"build", "--utf8", out, dir.file("again.dat")}).status, 0);
    EXPECT_EQ(ReadFile(dir.file("again.dat")), ReadFile(db));
}

TEST(IpdbProgress, ShowsThePercentageAndTheTimeLeft)
{
    struct Case {
        uint64_t done;
        uint64_t total;
        double elapsed;
        const char *text;
    };
    const Case cases[] = {
        {0, 530000, 0.0, "0%"},              // no rate yet, so no time left
        {0, 530000, 3.0, "0%"},
        {132500, 530000, 2.0, "25%, about 6 s left"},
        {1, 3, 0.5, "33%, about 1 s left"},  // rounded up: 0 s only when done
        {265000, 530000, 90.0, "50%, about 1 min 30 s left"},
        {1, 100, 60.0, "1%, about 1 h 39 min left"},
        {530000, 530000, 8.0, "100%, about 0 s left"},
        {0, 0, 0.0, "100%"},                 // an empty range is done at once
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ipdb::ProgressText(c.done, c.total, c.elapsed), c.text) << c.done << " of " << c.total;
    }
}

TEST_F(SampleTest, ExportShowsProgressOnlyWhenStderrIsATerminal)
{
    const std::string out = dir.file("all.tsv");
    Result piped = run.Run({"export", db, out});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "wrote 35 lines to " + out + "\n");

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
    const std::string label = "\rexporting 35 records to " + out + ": ";
    EXPECT_NE(shown.find(label + "0%"), std::string::npos) << shown;
    EXPECT_NE(shown.find(label + "100%, about 0 s left"), std::string::npos) << shown;
    // The line is cleared before the result is printed.
    EXPECT_NE(shown.find("\r" + std::string(label.size() - 1 + 20, ' ') + "\rwrote 35 lines to " + out),
              std::string::npos)
        << shown;
    EXPECT_EQ(FromGbk(ReadFile(out)), SampleTsv());

    // Lines written to the terminal itself get no progress line across them.
    const std::string toTerminal = "script -qec " + ShellQuote(ShellQuote(KVO_IPDB_PATH) + " export --utf8 " +
                                                               ShellQuote(db) + " -") +
                                   " /dev/null >" + ShellQuote(log) + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(toTerminal.c_str()), 0) << ReadFile(log);
    const std::string lines = ReadFile(log);
    EXPECT_NE(lines.find("192.0.2.128\t192.0.2.191\t日本栃木县\t宇都宫市"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("exporting"), std::string::npos) << lines;
    EXPECT_NE(lines.find("wrote 35 lines to standard output"), std::string::npos) << lines;
}

// verify and export --utf8 judge a text as the extension converts it: one
// that converts whole is sound and exported; one that does not is listed,
// and the export refused, both naming the byte the conversion loses.
TEST(IpdbJudgedTexts, VerifyAndExportAgreeWithTheConversion)
{
    Runner run;
    for (const kvo_test::JudgedText &c : kvo_test::JudgedTexts()) {
        SCOPED_TRACE(c.name);
        kvo_test::TempDir dir;
        const std::string db = dir.file("qqwry.dat");
        std::string error;
        ASSERT_TRUE(qqwry::WriteDatabaseFile(db, {{0x01000000u, 0x01FFFFFFu, c.gbk, "x"}}, &error)) << error;
        const Result verify = run.Run({"verify", db});
        const Result exported = run.Run({"export", "--utf8", db, dir.file("out.tsv")});
        if (c.at == c.gbk.size()) {
            EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
            EXPECT_EQ(exported.status, 0) << exported.err;
            EXPECT_EQ(ReadFile(dir.file("out.tsv")), "1.0.0.0\t1.255.255.255\t" + c.utf8 + "\tx\n");
            continue;
        }
        char byte[8];
        std::snprintf(byte, sizeof(byte), "0x%X", static_cast<unsigned>(static_cast<unsigned char>(c.gbk[c.at])));
        const std::string named = "record 1 (index offset ";
        const std::string converts = "does not convert from GBK to UTF-8 (byte " + std::string(byte) + " at ";
        EXPECT_EQ(verify.status, 1);
        EXPECT_NE(verify.out.find(named), std::string::npos) << verify.out;
        EXPECT_NE(verify.out.find(converts), std::string::npos) << verify.out;
        EXPECT_EQ(exported.status, 1);
        EXPECT_NE(exported.err.find(converts), std::string::npos) << exported.err;
    }
}

// An index that ends a file of exactly 4 GiB: just past its last record is
// 2^32, which once wrapped to 0 and exported nothing. The 64-bit tool exports
// every record; the 32-bit one cannot hold the whole file, and says so.
TEST(IpdbExportAtTheTop, IndexEndingAt4GiBExportsEveryRecord)
{
    kvo_test::TempDir dir;
    const std::string db = dir.file("top.dat");
    if (!kvo_test::WriteDbAtTheTop(db)) {
        GTEST_SKIP() << "this file system cannot hold a sparse 4 GiB file";
    }
    const std::string out = dir.file("out.tsv");
    const Result exported = Runner().Run({"export", db, out});
    if (sizeof(void *) < 8) {
        EXPECT_EQ(exported.status, 1);
        EXPECT_NE(exported.err.find("not enough memory for the whole file"), std::string::npos) << exported.err;
        return;
    }
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "wrote 2 lines to " + out + "\n");
    EXPECT_EQ(ReadFile(out), "0.0.0.0\t0.255.255.255\tNEAR\tTOP\n1.0.0.0\t1.255.255.255\tFAR\tAWAY\n");
}

}  // namespace
}  // namespace ipdb_test
