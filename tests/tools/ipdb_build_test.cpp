// ipdb build: bad input stops at its line and leaves no database behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

using kvo_test::ReadFile;
using kvo_test::WriteFile;

const char GOOD[] = "1.0.0.0\t1.0.0.255\tA\tB\n";

struct BadInput {
    const char *name;
    bool utf8;
    // A std::string rather than a char pointer, since two cases hold a NUL byte in the middle.
    // Those give the length by hand (22 and 21 bytes), and it must change with the literal or the
    // input is cut short.
    std::string tsv;
    std::string message;  // after "TSV: "
};

TEST(IpdbBuild, BadInputNamesTheLineAndLeavesNoOutput)
{
    // A std::string copy, because two character arrays cannot be joined with +.
    const std::string good = GOOD;
    // Byte positions in the messages count from 1 within the text, not the line: in "AB" plus a
    // four-byte character the fault is at byte 3. In A D6 D0 FF, D6 D0 passes as one pair, so byte
    // 4 is named. A blank line counts as one empty field and is not skipped. The five-field case
    // drops GOOD's newline before adding a tab and C, which leaves a full five-field line after
    // the good one.
    const BadInput cases[] = {
        {"empty file", false, "", "no lines: a database needs at least one record"},
        {"three fields", false, good + "2.0.0.0\t2.0.0.1\tA\n", "line 2: 3 fields, expected 4"},
        {"five fields", false, good + good.substr(0, good.size() - 1) + "\tC\n", "line 2: 5 fields, expected 4"},
        {"blank line", false, good + "\n2.0.0.0\t2.0.0.1\tA\tB\n", "line 2: 1 field, expected 4"},
        {"address out of range", false, "1.0.0.256\t1.0.1.0\tA\tB\n", "line 1: start address \"1.0.0.256\" is not a dotted quad"},
        {"three components", false, "1.0.0.0\t1.0.0\tA\tB\n", "line 1: end address \"1.0.0\" is not a dotted quad"},
        {"start above end", false, good + "2.0.0.9\t2.0.0.1\tA\tB\n", "line 2: start address 2.0.0.9 is above end address 2.0.0.1"},
        {"out of order", false, good + "0.0.0.0\t0.0.0.255\tA\tB\n", "line 2: start address 0.0.0.0 is not above the previous line's start 1.0.0.0"},
        {"overlap", false, good + "1.0.0.255\t1.0.1.0\tA\tB\n", "line 2: start address 1.0.0.255 lies inside the previous line's range"},
        {"NUL in country", false, good + std::string("2.0.0.0\t2.0.0.1\tA\0B\tC\n", 22), "line 2: country text holds a NUL byte"},
        {"NUL in location", false, good + std::string("2.0.0.0\t2.0.0.1\tA\tB\0\n", 21), "line 2: location text holds a NUL byte"},
        {"invalid UTF-8", true, good + "2.0.0.0\t2.0.0.1\tA\t\xE6\x9C\n", "line 2: location text: invalid UTF-8 at byte 1"},
        {"overlong UTF-8", true, "1.0.0.0\t1.0.0.1\t\xC0\xAF\tB\n", "line 1: country text: invalid UTF-8 at byte 1"},
        {"not in GBK", true, good + "2.0.0.0\t2.0.0.1\tAB\xF0\x9F\x98\x80\tB\n",
         "line 2: country text: character U+1F600 \"\xF0\x9F\x98\x80\" at byte 3 has no GBK form"},
        // Without --utf8 the texts are GBK bytes: UTF-8 ones would build
        // into a database of garbled texts that still looks sound.
        {"UTF-8 without --utf8", false, good + "2.0.0.0\t2.0.0.1\t\xE6\x97\xA5\xE6\x9C\xAC\t\xE6\xA0\x83\n",
         "line 2: location text: UTF-8, not GBK: build with --utf8 to convert the texts"},
        {"neither GBK nor UTF-8", false, good + "2.0.0.0\t2.0.0.1\tA\xD6\xD0\xFF\tB\n",
         "line 2: country text: not GBK: byte 4 is 0xFF (give GBK texts as an export writes them, or UTF-8 ones with "
         "--utf8)"},
    };
    Runner run;
    kvo_test::TempDir dir;
    const std::string tsv = dir.file("in.tsv");
    // Shared by every case and never created by a correct run, so a file left by one case also
    // fails the cases after it.
    const std::string out = dir.file("out.dat");
    for (const BadInput &c : cases) {
        WriteFile(tsv, c.tsv);
        std::vector<std::string> args = {"build", tsv, out};
        // The option goes between the command and the input path: build --utf8 in.tsv out.dat.
        if (c.utf8) {
            args.insert(args.begin() + 1, "--utf8");
        }
        Result result = run.Run(args);
        EXPECT_EQ(result.status, 1) << c.name;
        // Searched for rather than compared whole, so text around the message is free to change,
        // but the input's path must stand right before it.
        EXPECT_NE(result.err.find(tsv + ": " + c.message), std::string::npos) << c.name << "\n" << result.err;
        EXPECT_FALSE(Exists(out)) << c.name;
        EXPECT_FALSE(Exists(out + ".tmp")) << c.name;
    }
}

// Covers three names for one file. Comparing the strings would catch only the first, and tidying
// the path only the second; the hard link is a separate directory entry that shares just the file
// itself.
TEST(IpdbBuild, RefusesToWriteOverItsOwnInput)
{
    Runner run;
    kvo_test::TempDir dir;
    const std::string tsv = dir.file("all.tsv");
    WriteFile(tsv, std::string(GOOD));
    // Must exist, or the system cannot resolve sub/../all.tsv.
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_hard_link(tsv, dir.file("link.tsv"));
    for (const std::string &out : {tsv, dir.file("sub/../all.tsv"), dir.file("link.tsv")}) {
        Result result = run.Run({"build", tsv, out});
        EXPECT_EQ(result.status, 1) << out;
        EXPECT_EQ(result.err, "ipdb build: OUT " + out + " is the input TSV itself; name another file (nothing written)\n");
        // Checked after each attempt, since the next one relies on the input still being whole.
        EXPECT_EQ(ReadFile(tsv), GOOD);
    }
}

TEST(IpdbBuild, FailedBuildKeepsTheEarlierDatabase)
{
    Runner run;
    kvo_test::TempDir dir;
    const std::string tsv = dir.file("in.tsv");
    const std::string out = dir.file("out.dat");
    WriteFile(tsv, std::string(GOOD));
    Result built = run.Run({"build", tsv, out});
    // Stops the test here on failure, as all later checks compare against this database.
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.out, "wrote " + out + ": 1 records\n");
    const std::string earlier = ReadFile(out);

    // The first line is still valid, so the build fails only after it has met a good record.
    WriteFile(tsv, std::string(GOOD) + "garbage\n");
    Result failed = run.Run({"build", tsv, out});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(ReadFile(out), earlier);

    // Here the input cannot be read at all, a different failure from bad content, and the old
    // database must survive it too.
    Result missing = run.Run({"build", dir.file("missing.tsv"), out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read " + dir.file("missing.tsv")), std::string::npos) << missing.err;
    EXPECT_EQ(ReadFile(out), earlier);

    // Linux lets a directory be opened for reading and fails only at the read, so a successful
    // open does not prove that the input is a file.
    std::filesystem::create_directory(dir.file("sub"));
    Result directory = run.Run({"build", dir.file("sub"), out});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err,
              "ipdb build: cannot read " + dir.file("sub") +
                  ": it is a directory, not a file (name the TSV file)\n");
    EXPECT_EQ(ReadFile(out), earlier);
}

TEST(IpdbBuild, Utf8AndGbkInputGiveTheSameDatabase)
{
    Runner run;
    kvo_test::TempDir dir;
    // The second record covers a single address and has an empty location, so both encodings are
    // also tried on an empty text.
    const std::string utf8 = "1.0.0.0\t1.0.0.255\t日本栃木县\t宇都宫市\n2.0.0.0\t2.0.0.0\t日本\t\n";
    WriteFile(dir.file("utf8.tsv"), utf8);
    // The whole file can be converted at once because digits, dots, tabs and newlines are the same
    // bytes in GBK.
    WriteFile(dir.file("gbk.tsv"), ToGbk(utf8));
    ASSERT_EQ(run.Run({"build", "--utf8", dir.file("utf8.tsv"), dir.file("a.dat")}).status, 0);
    ASSERT_EQ(run.Run({"build", dir.file("gbk.tsv"), dir.file("b.dat")}).status, 0);
    EXPECT_EQ(ReadFile(dir.file("a.dat")), ReadFile(dir.file("b.dat")));
    // Equality alone would also hold if both files had the same wrong bytes. This pair has a lead
    // byte in 81-A0, which GB2312 does not use, so it shows that GBK text was stored.
    EXPECT_NE(ReadFile(dir.file("a.dat")).find("\x96\xD0"), std::string::npos);
}

}  // namespace
}  // namespace ipdb_test
