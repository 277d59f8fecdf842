// Damaged databases and failed writes are never reported as success: every
// command that reads a damaged file exits 1 and says what is wrong and what
// to do, and an export that cannot be written in full leaves OUT as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

using kvo_test::ReadFile;
using kvo_test::WriteFile;

std::vector<uint8_t> Bytes(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The files of a directory, to see that nothing was left behind.
std::vector<std::string> Listing(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SampleTest, DamagedDatabasesFailEveryCommandWithWhatToDo)
{
    const std::vector<uint8_t> good = Bytes(ReadFile(db));
    // Every record's start address: some lookup lands on the damage.
    std::vector<std::string> starts;
    for (const std::string &line : Lines(SampleTsv())) {
        starts.push_back(line.substr(0, line.find('\t')));
    }

    for (const kvo_test::DamagedFile &file : kvo_test::DamagedFiles(good)) {
        SCOPED_TRACE(file.name);
        kvo_test::TempDir work;
        const std::string path = work.file("qqwry.dat");
        if (file.directory) {
            std::filesystem::create_directory(path);
        } else {
            WriteFile(path, file.bytes);
        }
        const std::string out = work.file("out.tsv");
        WriteFile(out, std::string("earlier export\n"));
        const std::vector<std::string> before = Listing(work.path().string());

        std::vector<std::string> lookupArgs = {"lookup", path};
        lookupArgs.insert(lookupArgs.end(), starts.begin(), starts.end());
        Result lookup = run.Run(lookupArgs);
        Result exported = run.Run({"export", path, out});
        Result verify = run.Run({"verify", path});
        Result info = run.Run({"info", path});

        EXPECT_EQ(lookup.status, 1) << lookup.err;
        EXPECT_EQ(exported.status, 1) << exported.err;
        EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
        EXPECT_EQ(info.status, 1) << info.out << info.err;
        // The export touched nothing, and left no temporary file.
        EXPECT_EQ(ReadFile(out), "earlier export\n");
        EXPECT_EQ(Listing(work.path().string()), before);
        EXPECT_EQ(exported.out, "");

        if (file.directory) {
            // No database at all, damaged or not: every command says so alike.
            for (const auto &[command, result] : {std::pair<const char *, const Result &>{"lookup", lookup},
                                                  {"export", exported},
                                                  {"verify", verify},
                                                  {"info", info}}) {
                EXPECT_EQ(result.err, std::string("ipdb ") + command + ": cannot open database " + path + ": " +
                                          file.loadFault + " (name the qqwry.dat file)\n");
                EXPECT_EQ(result.out, "") << command;
            }
        } else if (!file.loadFault.empty()) {
            // The extension's own line: what is wrong and what to do.
            const std::string message = "qqwry.dat at \"" + path + "\" is damaged: " + file.loadFault +
                                        "; every lookup will return empty texts. Check it with ipdb verify.";
            EXPECT_EQ(lookup.err, "ipdb lookup: " + message + "\n");
            EXPECT_EQ(lookup.out, "");
            EXPECT_EQ(exported.err, "ipdb export: " + message + "\n");
            EXPECT_NE(verify.out.find("  - the header: " + file.loadFault + "\n"), std::string::npos) << verify.out;
            EXPECT_NE(info.out.find("  - the header: " + file.loadFault + "\n"), std::string::npos) << info.out;
        } else {
            // The answers are still printed, one line per address, each
            // from a damaged record flagged beside it.
            EXPECT_EQ(Lines(lookup.out).size(), starts.size());
            EXPECT_NE(lookup.err.find(": the answer comes from a damaged record: record "), std::string::npos)
                << lookup.err;
            EXPECT_NE(lookup.err.find("Check " + path + " with ipdb verify."), std::string::npos) << lookup.err;
            EXPECT_NE(exported.err.find("ipdb export: qqwry.dat at \"" + path + "\" is damaged: record "),
                      std::string::npos)
                << exported.err;
            EXPECT_NE(exported.err.find("nothing was exported. Check it with ipdb verify."), std::string::npos)
                << exported.err;
            EXPECT_NE(verify.out.find("\"" + path + "\" is damaged: "), std::string::npos) << verify.out;
            EXPECT_NE(verify.out.find("  - " + file.walkProblem), std::string::npos) << verify.out;
            EXPECT_NE(info.out.find("check:        failed"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("  - " + file.walkProblem), std::string::npos) << info.out;
        }
        EXPECT_NE(verify.err.find(path), std::string::npos) << verify.err;
        EXPECT_EQ(info.out.find("check:        ok"), std::string::npos) << info.out;
    }
}

// The sound file's answers stay as they were: nothing on standard error.
TEST_F(SampleTest, SoundDatabasePassesEveryCheckQuietly)
{
    Result verify = run.Run({"verify", db});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.out, "qqwry.dat at \"" + db + "\": 35 records, all sound\n");
    EXPECT_EQ(verify.err, "");
    Result lookup = run.Run({"lookup", db, "0.0.0.0", "192.0.2.130", "255.255.255.255"});
    EXPECT_EQ(lookup.status, 0);
    EXPECT_EQ(lookup.err, "");
}

TEST_F(SampleTest, ExportThatCannotBeWrittenFailsAndLeavesOutAsItWas)
{
    const std::string out = dir.file("out.tsv");
    WriteFile(out, std::string("earlier export\n"));

    // A device that is always full: written in place, never replaced.
    Result full = run.Run({"export", db, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "ipdb export: cannot write /dev/full: No space left on device (free some space and run it "
                        "again); the output is incomplete\n");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    Result fullStdout = run.Run({"export", db, "-"}, "", "", " >/dev/full");
    EXPECT_EQ(fullStdout.status, 1);
    EXPECT_NE(fullStdout.err.find("cannot write standard output: No space left on device"), std::string::npos)
        << fullStdout.err;

    // A file that may grow to 512 bytes only, as on a full disk: the export
    // stops with the cause and the earlier file stays whole.
    Result limited = run.Run({"export", db, out}, "", "trap '' XFSZ; ulimit -f 1; ");
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err.find("ipdb export: cannot write " + out + ": File too large"), std::string::npos)
        << limited.err;
    EXPECT_NE(limited.err.find(out + " is left as it was"), std::string::npos) << limited.err;
    EXPECT_EQ(ReadFile(out), "earlier export\n");

    // A directory that cannot hold the file: here its "directory" is a
    // regular file, which stops root as well.
    const std::string notDir = dir.file("plain");
    WriteFile(notDir, std::string("a file\n"));
    Result notADirectory = run.Run({"export", db, notDir + "/out.tsv"});
    EXPECT_EQ(notADirectory.status, 1);
    EXPECT_NE(notADirectory.err.find("ipdb export: cannot create " + notDir + "/out.tsv."), std::string::npos)
        << notADirectory.err;
    EXPECT_NE(notADirectory.err.find("Not a directory (the directory must exist and be writable)"),
              std::string::npos)
        << notADirectory.err;

    // OUT a directory.
    Result isDir = run.Run({"export", db, dir.path().string()});
    EXPECT_EQ(isDir.status, 1);
    EXPECT_EQ(isDir.err, "ipdb export: cannot write " + dir.path().string() +
                             ": it is a directory, not a file (name a file to write)\n");

    EXPECT_EQ(ReadFile(out), "earlier export\n");
    EXPECT_EQ(ReadFile(notDir), "a file\n");
}

TEST_F(SampleTest, ExportIntoADirectoryWithoutWritePermissionFails)
{
    // Root writes anywhere, so the export runs as an unprivileged user then.
    std::string prefix;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "runs as root and setpriv(1) is not installed";
        }
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The build tree may sit where that user cannot enter (a private
        // clone, /root): it runs a copy kept beside the database.
        const std::string program = dir.file("ipdb");
        std::filesystem::copy_file(KVO_IPDB_PATH, program);
        std::filesystem::permissions(program, std::filesystem::perms::all);
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        std::filesystem::permissions(db, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
        run.UseProgram(program);
    }
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    const std::string out = (locked / "out.tsv").string();
    WriteFile(out, std::string("earlier export\n"));
    std::filesystem::permissions(out, std::filesystem::perms::all);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);

    Result result = run.Run({"export", db, out}, "", prefix);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("cannot create " + out + "."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Permission denied (the directory must exist and be writable)"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(out), "earlier export\n");
    EXPECT_EQ(Listing(locked.string()), std::vector<std::string>{"out.tsv"});
}

}  // namespace
}  // namespace ipdb_test
