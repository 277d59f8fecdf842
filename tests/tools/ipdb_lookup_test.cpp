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
    // Each refusal says why, with the rule the extension reads texts by.
    const std::string rule =
        "an address is at least 7 characters of digits and dots, no two dots side by side, such as 192.168.0.1";
    const std::vector<std::string> expected = {
        "ipdb lookup: line 2: \"1.2.3\" is not an address: it has fewer than 7 characters; " + rule,
        "ipdb lookup: line 3: \"\" is not an address: it has fewer than 7 characters; " + rule,
        "ipdb lookup: line 5: \"1.2.3.4\\x00x\" is not an address: it holds a character other than a digit or a dot; " +
            rule,
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(SampleTest, LookupOfRejectedArgumentPrintsLoneTabAndStillAnswersTheRest)
{
    Result result = run.Run({"lookup", db, "127.0.0.1", "localhost", "-1.2.3.4", "0.0.0.1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "本机地址\t\n\t\n\t\nIANA保留地址\t本网络\n");
    EXPECT_NE(result.err.find("\"localhost\" is not an address: it holds a character other than a digit or a dot"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("\"-1.2.3.4\" is not an address: it holds a character other than a digit or a dot"),
              std::string::npos)
        << result.err;

    result = run.Run({"lookup", db}, "127.0.0.1\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(IpdbLookup, DatabaseThatCannotBeOpenedFailsWithAMessage)
{
    Runner run;
    kvo_test::TempDir dir;
    const std::string missing = dir.file("missing.dat");
    const std::string directory = dir.path().string();
    const std::pair<std::string, std::string> cases[] = {
        {missing, "ipdb lookup: cannot open database " + missing + ": no such file (check the path)\n"},
        {directory, "ipdb lookup: cannot open database " + directory +
                        ": it is a directory, not a file (name the qqwry.dat file)\n"},
    };
    for (const auto &c : cases) {
        Result result = run.Run({"lookup", c.first, "1.2.3.4"});
        EXPECT_EQ(result.status, 1) << c.first;
        EXPECT_EQ(result.out, "") << c.first;
        EXPECT_EQ(result.err, c.second);
    }
}

TEST_F(SampleTest, LookupFormatsGiveTheAddressItsRangeAndItsTexts)
{
    const std::vector<std::string> args = {db, "192.0.2.130", "not an address", "203.0.113.200", "127.0.0.1"};
    std::vector<std::string> tsvArgs = {"lookup", "--format", "tsv"};
    tsvArgs.insert(tsvArgs.end(), args.begin(), args.end());
    Result tsv = run.Run(tsvArgs);
    EXPECT_EQ(tsv.status, 1);  // for the text that is no address
    EXPECT_EQ(tsv.out,
              "192.0.2.130\t192.0.2.128\t192.0.2.191\t日本栃木县\t宇都宫市\n"
              "not an address\t\t\t\t\n"
              "203.0.113.200\t203.0.113.128\t203.0.113.255\tExample Org\tTEST-NET-3\n"
              "127.0.0.1\t127.0.0.0\t127.255.255.255\t本机地址\t\n");

    tsvArgs.insert(tsvArgs.begin() + 1, "--raw");
    Result raw = run.Run(tsvArgs);
    EXPECT_EQ(raw.out, ToGbk(tsv.out));

    std::vector<std::string> jsonArgs = {"lookup", "--format=json"};
    jsonArgs.insert(jsonArgs.end(), args.begin(), args.end());
    jsonArgs.push_back("\"q\\\x01\xff");  // quote, backslash, a control byte, a byte that is not UTF-8
    Result json = run.Run(jsonArgs);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"address\":\"192.0.2.130\",\"start\":\"192.0.2.128\",\"end\":\"192.0.2.191\",\"country\":\"日本栃木县\","
              "\"location\":\"宇都宫市\",\"read_as\":\"192.0.2.130\"}\n"
              "{\"address\":\"not an address\",\"error\":\"not an address\"}\n"
              "{\"address\":\"203.0.113.200\",\"start\":\"203.0.113.128\",\"end\":\"203.0.113.255\",\"country\":"
              "\"Example Org\",\"location\":\"TEST-NET-3\",\"read_as\":\"203.0.113.200\"}\n"
              "{\"address\":\"127.0.0.1\",\"start\":\"127.0.0.0\",\"end\":\"127.255.255.255\",\"country\":\"本机地址\","
              "\"location\":\"\",\"read_as\":\"127.0.0.1\"}\n"
              "{\"address\":\"\\\"q\\\\\\u0001\\ufffd\",\"error\":\"not an address\"}\n");

    // Addresses from standard input take the same forms.
    Result piped = run.Run({"lookup", "--format", "tsv", db}, "10.1.2.3\r\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "10.1.2.3\t10.1.0.0\t10.255.255.255\t局域网\t对方和您在同一内部网\n");
}

TEST_F(SampleTest, LookupWarnsOfTextsReadOtherThanAsAPlainAddress)
{
    struct Case {
        const char *text;
        const char *readAs;
        bool warned;
    };
    const Case cases[] = {
        {"999.1.1.1", "231.1.1.1", true},            // a component above 255 carries
        {"1.2.3.4.5", "2.3.4.5", true},              // leading components shifted out
        {"10.20.30", "0.10.20.30", true},            // three components fill the low bytes
        {"3221226114", "192.0.2.130", true},         // a bare number
        {".192.0.2.130", "192.0.2.130", true},       // an empty component
        {"192.0.2.130", "192.0.2.130", false},
        {"192.000.002.0130", "192.0.2.130", false},  // leading zeros read as decimal, as meant
        {"255.255.255.255", "255.255.255.255", false},
    };
    for (const Case &c : cases) {
        Result result = run.Run({"lookup", db, c.text});
        EXPECT_EQ(result.status, 0) << c.text;
        EXPECT_EQ(Lines(result.out).size(), 1u) << c.text;

        // JSON names the address the answer is for, after the fields it
        // had before: the object is the one for that address, but for the
        // text as it was given.
        Result json = run.Run({"lookup", "--format", "json", db, c.text});
        EXPECT_EQ(json.status, 0) << c.text;
        EXPECT_EQ(json.err, result.err) << c.text;
        const std::string plain = run.Run({"lookup", "--format", "json", db, c.readAs}).out;
        const std::string plainHead = std::string("{\"address\":\"") + c.readAs + "\",";
        ASSERT_EQ(plain.rfind(plainHead, 0), 0u) << plain;
        EXPECT_EQ(json.out, std::string("{\"address\":\"") + c.text + "\"," + plain.substr(plainHead.size()));
        const std::string tail = std::string(",\"read_as\":\"") + c.readAs + "\"}\n";
        EXPECT_EQ(plain.find(tail), plain.size() - tail.size()) << plain;

        if (!c.warned) {
            EXPECT_EQ(result.err, "") << c.text;
        } else {
            EXPECT_EQ(result.err, std::string("ipdb lookup: warning: \"") + c.text +
                                      "\" is not a plain a.b.c.d address; it is read as " + c.readAs +
                                      ", as the extension reads it\n");
        }
    }
    // The answer is the one for the value it is read as.
    EXPECT_EQ(run.Run({"lookup", db, "3221226114"}).out, run.Run({"lookup", db, "192.0.2.130"}).out);
    Result fromStdin = run.Run({"lookup", db}, "192.0.2.130\n1.2.3.4.5\n");
    EXPECT_EQ(fromStdin.err, "ipdb lookup: line 2: warning: \"1.2.3.4.5\" is not a plain a.b.c.d address; it is read "
                             "as 2.3.4.5, as the extension reads it\n");
}

}  // namespace
}  // namespace ipdb_test
