// ipdb lookup: answers as the extension gives them, one line per address.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

struct Expected {
    const char *address;
    const char *line;  // UTF-8, without the line feed
};

// Chosen where a reader most often goes wrong: the first record and below
// it, record boundaries, the character outside GB2312, an empty location,
// and the last record, which holds every address from its start upwards.
const Expected CASES[] = {
    {"0.0.0.0", "IANA保留地址\t本网络"},
    {"10.0.255.255", "局域网\tPrivate-Use Networks"},
    {"10.1.0.0", "局域网\t对方和您在同一内部网"},
    {"127.0.0.1", "本机地址\t"},
    {"192.0.2.127", "文档地址\tTEST-NET-1"},
    {"192.0.2.128", "日本栃木县\t宇都宫市"},
    {"192.0.2.200", "日本\t东京都"},
    {"203.0.113.200", "Example Org\tTEST-NET-3"},
    {"255.255.254.255", "IANA保留地址\t保留给将来使用"},
    {"255.255.255.0", "IANA保留地址\t样本数据库 2026-12"},
    {"255.255.255.255", "IANA保留地址\t样本数据库 2026-12"},
    // The extension's own reading of dotted text: leading zeros are decimal.
    {"192.000.002.0130", "日本栃木县\t宇都宫市"},
};

std::vector<std::string> Addresses()
{
    std::vector<std::string> addresses;
    for (const Expected &c : CASES) {
        addresses.push_back(c.address);
    }
    return addresses;
}

std::string ExpectedOutput(bool gbk)
{
    std::string out;
    for (const Expected &c : CASES) {
        out += (gbk ? ToGbk(c.line) : std::string(c.line)) + "\n";
    }
    return out;
}

TEST_F(SampleTest, LookupPrintsUtf8TextsByDefaultAndDatabaseBytesWithRaw)
{
    std::vector<std::string> args = {"lookup", db};
    std::vector<std::string> addresses = Addresses();
    args.insert(args.end(), addresses.begin(), addresses.end());
    Result utf8 = run.Run(args);
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, ExpectedOutput(false));
    EXPECT_EQ(utf8.err, "");

    args.insert(args.begin() + 1, "--raw");
    Result raw = run.Run(args);
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, ExpectedOutput(true));
    // 栃 is GBK 0x96 0xD0, a character GB2312 lacks.
    EXPECT_NE(raw.out.find("\x96\xD0"), std::string::npos);
}

TEST_F(SampleTest, LookupReadsStdinLinesDroppingCrAndKeepsRejectedLinesAligned)
{
    // CRLF line ends, an empty line, a text the extension rejects, a NUL
    // byte that must not let the valid prefix through, and a last line
    // without a line end.
    const std::string input =
        "192.0.2.130\r\n1.2.3\r\n\r\n255.255.255.255\r\n" + std::string("1.2.3.4\0x", 9) + "\n10.0.0.1";
    Result result = run.Run({"lookup", db}, input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "日本栃木县\t宇都宫市\n"
              "\t\n"
              "\t\n"
              "IANA保留地址\t样本数据库 2026-12\n"
              "\t\n"
              "局域网\tPrivate-Use Networks\n");
    std::vector<std::string> messages = Lines(result.err);
    ASSERT_EQ(messages.size(), 3u) << result.err;
    EXPECT_NE(messages[0].find("line 2: \"1.2.3\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("line 3: \"\""), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("line 5: \"1.2.3.4\\x00x\""), std::string::npos) << messages[2];
}

TEST_F(SampleTest, LookupOfRejectedArgumentPrintsLoneTabAndStillAnswersTheRest)
{
    Result result = run.Run({"lookup", db, "127.0.0.1", "localhost", "-1.2.3.4", "0.0.0.1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "本机地址\t\n\t\n\t\nIANA保留地址\t本网络\n");
    EXPECT_NE(result.err.find("\"localhost\" is not an address"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\"-1.2.3.4\" is not an address"), std::string::npos) << result.err;

    result = run.Run({"lookup", db}, "127.0.0.1\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(IpdbLookup, DatabaseThatCannotBeOpenedFailsWithAMessage)
{
    Runner run;
    kvo_test::TempDir dir;
    for (const std::string &db : {dir.file("missing.dat"), dir.path().string()}) {
        Result result = run.Run({"lookup", db, "1.2.3.4"});
        EXPECT_EQ(result.status, 1) << db;
        EXPECT_EQ(result.out, "") << db;
        EXPECT_NE(result.err.find("cannot open database " + db), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace ipdb_test
