// A database shaped like the real ones (the benchmarks' generator, fewer
// records) passes every check, and what ipdb prints of it is what the
// reader gives: the export byte for byte as the reader's own export, the
// lookups as the extension answers them.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "record_generator.h"
#include "ip_reader.h"
#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

using kvo_test::ReadFile;

// Builds a database of 20000 generated records, writes it to a temporary directory and opens the
// same file with CIpReader. The tests then run ipdb on that file and, for exports and lookups,
// hold its output against what the reader gives in this process. googletest makes a new fixture
// for each test, so SetUp repeats all of this and no test depends on another's files.
class GeneratedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvo_test::Shape shape;
        shape.nRecords = 20000;
        shape.nLocations = 2000;
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // or unopened database.
        ASSERT_TRUE(qqwry::BuildDatabase(kvo_test::GenerateRecords(shape), &bytes, &error)) << error;
        db = dir.file("qqwry.dat");
        kvo_test::WriteFile(db, bytes);
        ASSERT_TRUE(reader.Open(db.c_str()));
    }

    Runner run;
    // Declared before reader and so destroyed after it: members go in reverse order.
    kvo_test::TempDir dir;
    std::vector<uint8_t> bytes;
    std::string db;
    CIpReader reader;
};

TEST_F(GeneratedTest, PassesEveryCheck)
{
    Result verify = run.Run({"verify", db});
    EXPECT_EQ(verify.status, 0) << verify.out;
    EXPECT_EQ(verify.out, "qqwry.dat at \"" + db + "\": 20000 records, all sound\n");
    Result info = run.Run({"info", db});
    EXPECT_EQ(info.status, 0) << info.out;
    // 17 is the length of the expected line: 6 for the label, 8 spaces, 2 for ok and the line
    // feed.
    EXPECT_EQ(info.out.substr(info.out.size() - 17), "check:        ok\n");
    EXPECT_EQ(info.err, "");
}

TEST_F(GeneratedTest, ExportIsTheReadersOwnAndBuildsBackTheSameDatabase)
{
    const std::string readerOut = dir.file("reader.tsv");
    ASSERT_EQ(reader.OutputData(readerOut.c_str()), 20000u);
    Result exported = run.Run({"export", db, dir.file("ipdb.tsv")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "wrote 20000 lines to " + dir.file("ipdb.tsv") + "\n");
    EXPECT_EQ(ReadFile(dir.file("ipdb.tsv")), ReadFile(readerOut));

    Result rebuilt = run.Run({"build", dir.file("ipdb.tsv"), dir.file("gbk.dat")});
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    // Equal bytes mean that the exported text carries all that build needs, and that build lays
    // out equal records the same way.
    EXPECT_EQ(ReadFile(dir.file("gbk.dat")), ReadFile(db));

    Result utf8 = run.Run({"export", "--utf8", db, dir.file("utf8.tsv")});
    ASSERT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(ReadFile(dir.file("utf8.tsv")), FromGbk(ReadFile(readerOut)));
    rebuilt = run.Run({"build", "--utf8", dir.file("utf8.tsv"), dir.file("utf8.dat")});
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_EQ(ReadFile(dir.file("utf8.dat")), ReadFile(db));
}

TEST_F(GeneratedTest, LookupsAreTheExtensionsAnswers)
{
    // The fixed seed gives the same 300 addresses on each run, so a failure can be repeated.
    std::mt19937 engine(11);
    std::string input;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        char szIp[16];
        reader.IpValue2IpString(static_cast<uint32_t>(engine()), szIp, sizeof(szIp));
        input += std::string(szIp) + "\n";
        CByteString country;
        CByteString location;
        reader.GetAddressByIp(szIp, country, location);
        expected += reader.ANSIToUTF8(country.data(), country.size());
        expected += "\t";
        expected += reader.ANSIToUTF8(location.data(), location.size());
        expected += "\n";
    }
    // With no address among the arguments, lookup takes them from standard input, one to a line.
    Result result = run.Run({"lookup", db}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace ipdb_test
