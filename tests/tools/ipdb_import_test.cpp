// ipdb import: IPIP.net databases made by the tests' own writer, turned into
// qqwry.dat files and read back through export; damaged and hostile ones
// refused with their place named and OUT left as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "ipdb_runner.h"
#include "ipip_writer.h"

namespace ipdb_test {
namespace {

using kvo_test::IpipWriter;
using kvo_test::ReadFile;
using kvo_test::WriteFile;

// Texts of the 2026 edition's kind, each with what the default rule makes of
// it in the lines of an export.
IpipWriter Classic()
{
    IpipWriter w;
    // The eight texts are country, region, city, district, owner, ISP, country code and continent
    // code. With no ISP, the owner alone fills the second column, without a slash.
    w.Add("0.0.0.0/8", w.Record({"IANA", "", "", "", "保留地址", "", "", ""}));
    w.Add("1.0.0.0/24", w.Record({"中国", "广东", "广州", "", "", "电信", "CN", "AS"}));
    // Another record with the same texts: joined with its neighbour.
    w.Add("1.0.1.0/24", w.Record({"中国", "广东", "广州", "", "", "电信", "CN", "XX"}));
    // Region and city are equal here, so the text is written once. ISP and owner differ, so both
    // are written, ISP first, with a slash between them.
    w.Add("1.0.2.0/24", w.Record({"中国", "北京", "北京", "", "DNS服务器", "教育网", "CN", "AS"}));
    // The country is left out when a region follows it, as in the 广东广州 ranges. Here nothing
    // follows, so 中国 itself must stay or the place would be lost.
    w.Add("1.0.3.0/24", w.Record({"中国", "", "", "", "", "", "CN", "AS"}));
    // Owner and ISP are the same text, which comes out once and not as 电信/电信.
    w.Add("1.0.4.0/24", w.Record({"中国", "上海", "上海", "", "电信", "电信", "CN", "AS"}));
    // Outside China the country is kept, and all four place levels are joined with no separator.
    // The range is a single address, which forces a gap on both sides of it.
    w.Add("8.8.8.8/32", w.Record({"美国", "加利福尼亚州", "圣克拉拉", "山景城", "", "谷歌公司DNS服务器", "US", "NA"}));
    // The second text of this last range is also what import reports as the edition.
    w.Add("255.255.255.0/24", w.Record({"纯真网络", "", "", "", "", "2026年09月16日IP数据", "", ""}));
    return w;
}

const char CLASSIC_EXPORT[] =
    "0.0.0.0\t0.255.255.255\tIANA\t保留地址\n"
    "1.0.0.0\t1.0.1.255\t广东广州\t电信\n"
    "1.0.2.0\t1.0.2.255\t北京\t教育网/DNS服务器\n"
    "1.0.3.0\t1.0.3.255\t中国\t\n"
    "1.0.4.0\t1.0.4.255\t上海\t电信\n"
    "1.0.5.0\t8.8.8.7\t\t\n"
    "8.8.8.8\t8.8.8.8\t美国加利福尼亚州圣克拉拉山景城\t谷歌公司DNS服务器\n"
    "8.8.8.9\t255.255.254.255\t\t\n"
    "255.255.255.0\t255.255.255.255\t纯真网络\t2026年09月16日IP数据\n";

// Gives a test its own directory, with a source that each import rewrites and an OUT that stays
// between imports. That lets a test place an old file in OUT, or keep the result of one import,
// and check that a later refusal left it alone.
class IpdbImport : public ::testing::Test {
protected:
    // Imports the writer's file with the options; the export of OUT in UTF-8
    // on success.
    Result Import(const IpipWriter &w, const std::vector<std::string> &options = {})
    {
        return ImportBytes(w.Bytes(), options);
    }
    // Takes raw bytes so that damaged files can be imported too. The result is returned unchecked,
    // because many callers expect status 1.
    Result ImportBytes(const std::vector<uint8_t> &bytes, const std::vector<std::string> &options = {})
    {
        WriteFile(source, bytes);
        std::vector<std::string> args = {"import"};
        // Options go between the command and the two file names, as in: import --language EN
        // SOURCE OUT.
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back(out);
        return run.Run(args);
    }
    std::string Export()
    {
        // Verifying first means that a test which reads OUT back also proves the file sound. These
        // are EXPECT checks because ASSERT returns without a value, which a function returning a
        // string cannot do.
        Result verified = run.Run({"verify", out});
        EXPECT_EQ(verified.status, 0) << verified.out;
        Result exported = run.Run({"export", "--utf8", out, "-"});
        EXPECT_EQ(exported.status, 0) << exported.err;
        return exported.out;
    }

    Runner run;
    kvo_test::TempDir dir;
    // The two paths are made from dir, so dir must stay declared above them: members are
    // initialised in the order of declaration.
    std::string source = dir.file("qqwry.ipdb");
    std::string out = dir.file("qqwry.dat");
};

TEST_F(IpdbImport, DefaultRuleJoinsFieldsAndRangesAsTheClassicFileDoes)
{
    Result r = Import(Classic());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Export(), CLASSIC_EXPORT);
    const std::string data = ReadFile(out);
    // The first four bytes of a qqwry.dat, little-endian, say where its index starts. Import
    // reports the same number as the size of the data area, so the expected message is worked out
    // from the file just written.
    const uint32_t indexStart = kvo_test::LeAt(std::vector<uint8_t>(data.begin(), data.end()), 0, 4);
    char share[16];
    // 16777216 is 2^24, the number of values a 3-byte offset can take. An index start of 1677722
    // would print as 10.00%.
    std::snprintf(share, sizeof(share), "%.2f%%", 100.0 * indexStart / 16777216.0);
    EXPECT_EQ(r.out, "wrote " + out + ": 9 records, edition \"2026年09月16日IP数据\", data area " +
                         std::to_string(indexStart) + " bytes (" + share + " of the 16 MiB that offsets reach)\n");
}

TEST_F(IpdbImport, ReadsIpv4AloneAndWithoutV4node)
{
    // An ip_version of 1 stands for IPv4 alone and 3 for IPv4 with IPv6; 2, IPv6 alone, is refused
    // in a later test. Without v4node, import has to find the IPv4 root by itself from the tree.
    struct Variant {
        const char *name;
        uint64_t ipVersion;
        bool v4node;
    } variants[] = {{"IPv4 only", 1, true}, {"without v4node", 3, false}, {"IPv4 only, without v4node", 1, false}};
    for (const Variant &v : variants) {
        // Built anew in each round, so that no variant inherits the settings of the one before.
        IpipWriter w = Classic();
        w.ipVersion = v.ipVersion;
        w.writeV4node = v.v4node;
        Result r = Import(w);
        ASSERT_EQ(r.status, 0) << v.name << "\n" << r.err;
        EXPECT_EQ(Export(), CLASSIC_EXPORT) << v.name;
    }
}

TEST_F(IpdbImport, WholeSpaceInOneLeafAndASpaceWithNoData)
{
    // A /0 range uses no address bits, so the IPv4 part is one leaf with no branching below it.
    IpipWriter whole;
    whole.Add("0.0.0.0/0", whole.Record({"IANA", "", "", "", "", "保留地址", "", ""}));
    ASSERT_EQ(Import(whole).status, 0);
    EXPECT_EQ(Export(), "0.0.0.0\t255.255.255.255\tIANA\t保留地址\n");

    // Every leaf the one that means no data: one record of empty texts.
    IpipWriter empty;
    // The addresses inside this range and those around it all yield two empty texts, so they join
    // into one record.
    empty.Add("10.0.0.0/8", empty.Record({"", "", "", "", "", "", "", ""}));
    Result r = Import(empty);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Export(), "0.0.0.0\t255.255.255.255\t\t\n");
    // The edition is read from the last range, whose text is empty here, so the quotes enclose
    // nothing.
    EXPECT_NE(r.out.find(": 1 records, edition \"\", "), std::string::npos) << r.out;
}

TEST_F(IpdbImport, LanguageAndFieldsChosenByName)
{
    IpipWriter w;
    // The number beside a language is the position of its first field: CN uses texts 0 to 7 of a
    // record and EN texts 8 to 15, so the records below hold 16 texts.
    w.languages = {{"CN", 0}, {"EN", 8}};
    w.Add("0.0.0.0/1", w.Record({"中国", "广东", "广州", "", "", "电信", "CN", "AS", "China", "Guangdong", "Guangzhou",
                                 "", "", "Telecom", "CN", "AS"}));
    w.Add("128.0.0.0/1", w.Record({"美国", "", "", "", "", "", "US", "NA", "United States", "", "", "", "", "", "US",
                                   "NA"}));
    // With two languages and no option, import refuses instead of picking the first. This is the
    // first import of the test, so OUT must not exist afterwards.
    Result several = Import(w);
    EXPECT_EQ(several.status, 1);
    EXPECT_NE(several.err.find("the file has 2 languages: CN, EN; choose one with --language NAME"),
              std::string::npos)
        << several.err;
    EXPECT_FALSE(Exists(out));

    // The English country stays in front of its region, unlike 中国 under the default rule.
    ASSERT_EQ(Import(w, {"--language", "EN"}).status, 0);
    EXPECT_EQ(Export(), "0.0.0.0\t127.255.255.255\tChinaGuangdongGuangzhou\tTelecom\n"
                        "128.0.0.0\t255.255.255.255\tUnited States\t\n");
    // An empty --location selects no field, which leaves the second column empty. The language is
    // given in the --language=NAME form here and as two arguments elsewhere.
    ASSERT_EQ(Import(w, {"--language=CN", "--country", "country_code", "--location", ""}).status, 0);
    EXPECT_EQ(Export(), "0.0.0.0\t127.255.255.255\tCN\t\n128.0.0.0\t255.255.255.255\tUS\t\n");
    // Named fields are joined in the order given: country fields directly, location fields with a
    // slash. For the second range both city and ISP are empty, and no lone slash is written.
    ASSERT_EQ(Import(w, {"--language", "CN", "--country", "continent_code,country_name", "--location",
                         "city_name,isp_domain"}).status, 0);
    EXPECT_EQ(Export(), "0.0.0.0\t127.255.255.255\tAS中国\t广州/电信\n128.0.0.0\t255.255.255.255\tNA美国\t\n");

    // What the last successful import left in OUT; the refusals below must not change a byte of
    // it.
    const std::string before = ReadFile(out);
    struct Refusal {
        std::vector<std::string> options;
        std::string message;
    } refusals[] = {
        {{"--language", "JP"}, "the file has no language \"JP\"; its languages are CN, EN"},
        {{"--language", "CN", "--country", "country_name,town"},
         "the file has no field \"town\"; its fields are country_name, region_name, city_name, district_name, "
         "owner_domain, isp_domain, country_code, continent_code"},
    };
    for (const Refusal &refusal : refusals) {
        Result r = Import(w, refusal.options);
        EXPECT_EQ(r.status, 1) << refusal.message;
        EXPECT_NE(r.err.find(refusal.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(out), before);
    }
}

TEST_F(IpdbImport, TextWithNoGbkFormRefusedOrReplaced)
{
    // 广州 takes six bytes in UTF-8, so the character after it is at byte 7, counted from 1.
    IpipWriter w = Classic();
    w.Add("9.0.0.0/8", w.Record({"中国", "广东", "广州😀", "", "", "电信", "CN", "AS"}));
    // Two characters of this text have no GBK form, while the space between them has one, hence "?
    // ?" below. The report counts texts, not characters: three are replaced in all, but in 2
    // texts.
    w.Add("10.0.0.0/8", w.Record({"", "", "", "", "", "한 😀", "", ""}));
    WriteFile(out, std::string("the old file"));
    Result refused = Import(w);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("range 9.0.0.0-9.255.255.255, field city_name: character U+1F600 \"😀\" at byte 7 "
                               "has no GBK form (--replace-unmappable writes \"?\" for it)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(out), "the old file");

    Result replaced = Import(w, {"--replace-unmappable"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.out.find("; 2 texts had characters with no GBK form written as \"?\", the first: range "
                                "9.0.0.0-9.255.255.255, field city_name: character U+1F600 \"😀\" at byte 7 has no "
                                "GBK form\n"),
              std::string::npos)
        << replaced.out;
    const std::string lines = Export();
    EXPECT_NE(lines.find("9.0.0.0\t9.255.255.255\t广东广州?\t电信\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("10.0.0.0\t10.255.255.255\t\t? ?\n"), std::string::npos) << lines;
}

// A tree of 2^32 paths through 32 shared nodes.
IpipWriter Shared(bool lastDiffers)
{
    IpipWriter w;
    const size_t a = w.Record({"甲", "", "", "", "", "", "", ""});
    const size_t b = w.Record({"乙", "", "", "", "", "", "", ""});
    // With the same record twice, the whole space has one text and collapses into one range. With
    // two records, neighbouring ranges differ and cannot be joined.
    w.ShareEveryPath(a, lastDiffers ? b : a);
    return w;
}

TEST_F(IpdbImport, SharedSubtreesAreSummedUpOnce)
{
    // Following the paths one by one would mean 2^32 visits for 32 nodes, so this import is only
    // practical if a shared node's result is reused.
    Result one = Import(Shared(false));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(Export(), "0.0.0.0\t255.255.255.255\t甲\t\n");

    // 2^31 ranges would alternate: more than a qqwry.dat holds.
    Result many = Import(Shared(true));
    EXPECT_EQ(many.status, 1);
    // The walk stops at the first range beyond the limit. Addresses 0 to 2796200 are 2796201
    // ranges of one address, and address 2796201 would begin one more.
    EXPECT_NE(many.err.find("IPv4 splits into more than 2796201 ranges (the walk stopped at address 2796201), and "
                            "a qqwry.dat holds 2796201 records at most; nothing written to " + out),
              std::string::npos)
        << many.err;
}

TEST_F(IpdbImport, TextsBeyondTheOffsetsReachAreRefused)
{
    // 1,024 ranges of 16.5 KB texts each: 17 MB of data area.
    IpipWriter w;
    for (unsigned i = 0; i < 1024; ++i) {
        const std::string ip = std::to_string(i >> 2) + "." + std::to_string((i & 3) << 6) + ".0.0/10";
        // The number in front makes each text different, so neighbours cannot join and no text can
        // be stored once for several ranges. The padding alone is 1024 * 16500 = 16896000 bytes,
        // just above the limit of 16777215.
        w.Add(ip, w.Record({std::to_string(i) + std::string(16500, 'x'), "", "", "", "", "", "", ""}));
    }
    Result r = Import(w);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bytes; 3-byte offsets reach 16777215 at most: choose shorter texts with --country or "
                         "--location (as --location isp_domain); nothing written to " + out),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(out));
}

// Sets the big-endian number at a byte offset.
void PutBe(std::vector<uint8_t> *bytes, uint64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes first: 96 is stored as 00 00 00 60 in hex. An offset beyond the
        // vector makes at() throw instead of writing outside it.
        bytes->at(at + i) = static_cast<uint8_t>(value >> (8 * (3 - i)));
    }
}

TEST_F(IpdbImport, DamagedAndForeignSourcesNameTheirFault)
{
    struct Damage {
        const char *name;
        // A function, so that a case's bytes are made only when its turn comes in the loop.
        std::function<std::vector<uint8_t>()> bytes;
        std::string message;  // after "SOURCE is not a sound IPIP.net database (.ipdb): " where it says so
    };
    auto edited = [](const std::function<void(IpipWriter *)> &edit) {
        // The edit is captured by copy, because the parameter refers to a temporary that is gone
        // by the time the case runs. Each call starts from a fresh Classic(), so edits do not add
        // up.
        return [edit] {
            IpipWriter w = Classic();
            edit(&w);
            return w.Bytes();
        };
    };
    const std::string unsound = source + " is not a sound IPIP.net database (.ipdb): ";
    const IpipWriter classic = Classic();
    const std::vector<uint8_t> good = classic.Bytes();
    // Nodes start here, 8 bytes each, as two big-endian 4-byte children. So body + 8 * 96 + 4 is
    // the bit-1 child of node 96, and body + 8 * 97 is the bit-0 child of node 97, which the loop
    // case points back to node 96.
    const uint64_t body = classic.BodyOffset();
    Runner builder;
    const std::string qqwry = dir.file("sample.dat");
    ASSERT_EQ(builder.Run({"build", "--utf8", KVO_SAMPLE_TSV, qqwry}).status, 0);
    const std::string qqwryBytes = ReadFile(qqwry);

    // The numbers in the messages follow from the bytes. The text file begins with "hell",
    // 0x68656C6C, which is 1751477356 when read as a big-endian length. In the metadata that is
    // not JSON, the closing brace after the comma is at byte 12, counted from 0.
    const Damage cases[] = {
        {"empty", [] { return std::vector<uint8_t>(); }, source + " is empty, not an IPIP.net database (.ipdb)"},
        {"a qqwry.dat", [&] { return std::vector<uint8_t>(qqwryBytes.begin(), qqwryBytes.end()); },
         "(it reads as a qqwry.dat: that is what import writes"},
        {"three bytes", [] { return std::vector<uint8_t>{0, 0, 0}; },
         unsound + "the file is 3 bytes, too short to begin with a 4-byte metadata length"},
        {"a text file", [] { const std::string t = "hello, world\n"; return std::vector<uint8_t>(t.begin(), t.end()); },
         unsound + "the metadata length at byte offset 0, 1751477356, runs past the file's end (13 bytes)"},
        {"metadata past the end", [&] { auto b = good; PutBe(&b, 0, static_cast<uint32_t>(b.size())); return b; },
         unsound + "the metadata length at byte offset 0, " + std::to_string(good.size()) +
             ", runs past the file's end"},
        {"metadata not JSON", edited([](IpipWriter *w) { w->metadata = "{\"build\": 1,}"; }),
         unsound + "the metadata (13 bytes at byte offset 4) is not JSON: expected a member name in quotes at byte 12 "
                   "of it"},
        {"metadata an array", edited([](IpipWriter *w) { w->metadata = "[1]"; }),
         unsound + "the metadata is an array, not an object"},
        {"no node_count", edited([](IpipWriter *w) {
             std::string m = w->Metadata();
             // Both names are 12 characters with their quotes, so the metadata keeps its length
             // and only the missing name can be at fault.
             m.replace(m.find("\"node_count\""), 12, "\"node_total\"");
             w->metadata = m;
         }),
         unsound + "the metadata has no \"node_count\""},
        {"node_count a string", edited([](IpipWriter *w) {
             std::string m = w->Metadata();
             // Adding 13, the length of the quoted name and its colon, lands on the first digit.
             // The second quote goes before the next comma, so 120 would become "120". This needs
             // another member to follow node_count.
             const size_t at = m.find("\"node_count\":") + 13;
             m.insert(at, "\"");
             m.insert(m.find(',', at), "\"");
             w->metadata = m;
         }),
         unsound + "the metadata's \"node_count\" is a string, not a whole number"},
        {"total_size too small", [&] { auto b = good; b.push_back(0); return b; },
         unsound + "the metadata's total_size says the body is " + std::to_string(good.size() - body) +
             " bytes, but the file holds " + std::to_string(good.size() - body + 1) + " after the metadata"},
        {"v4node wrong", edited([](IpipWriter *w) {
             std::string m = w->Metadata();
             // The path of ::ffff:0:0/96 has 96 bits, one node for each, so the IPv4 root is node
             // 96 and 95 is one step short.
             m.replace(m.find("\"v4node\":96"), 11, "\"v4node\":95");
             w->metadata = m;
         }),
         source + ": the metadata's v4node says IPv4 starts at node 95, but the path of ::ffff:0:0/96 from node 0 "
                   "leads to node 96"},
        {"IPv6 only", edited([](IpipWriter *w) { w->ipVersion = 2; }),
         unsound + "the file holds no IPv4 part (ip_version 2: IPv6 only)"},
        {"child past the body", [&] { auto b = good; PutBe(&b, body + 8 * 96 + 4, 0x7FFFFFFFu); return b; },
         source + ": node 96's bit-1 child: leaf 2147483647 points to byte offset "},
        {"a loop", [&] { auto b = good; PutBe(&b, body + 8 * 97, 96); return b; },
         source + ": node 97's bit-0 child is node 96, which it was reached from: the tree loops"},
        {"record fewer fields", edited([](IpipWriter *w) { w->Add("1.0.0.0/24", w->Record({"中国", "广东"})); }),
         "has 2 fields; the languages and fields ask for 8"},
        {"record past the end", edited([](IpipWriter *w) { w->Add("1.0.0.0/24", w->RawRecord("x", 60000)); }),
         "is 60000 bytes long, past the file's end"},
        {"record not UTF-8", edited([](IpipWriter *w) {
             // These are the GBK bytes of 中国. In UTF-8, D6 must be followed by a byte from 80 to
             // BF, and D0 is not one. The tabs supply the other, empty fields.
             w->Add("1.0.0.0/24", w->RawRecord("\xD6\xD0\xB9\xFA\t\t\t\t\t\t\t"));
         }),
         "is not UTF-8 at byte offset "},
        {"record with a NUL", edited([](IpipWriter *w) {
             // The explicit length is needed because a string made from a plain literal would end
             // at the NUL.
             w->Add("1.0.0.0/24", w->RawRecord(std::string("a\0b\t\t\t\t\t\t\t", 11)));
         }),
         "holds a NUL byte at byte offset "},
    };
    const std::string old = "the old file";
    for (const Damage &c : cases) {
        // Written again for each case, so that a case which did overwrite OUT cannot make the next
        // ones fail as well.
        WriteFile(out, old);
        Result r = ImportBytes(c.bytes());
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("nothing written to " + out), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(ReadFile(out), old) << c.name;
    }
}

TEST_F(IpdbImport, DeepPathsAndUnreadableSourcesAreRefused)
{
    // 33 nodes on the path to 0.0.0.0: a 33rd bit.
    IpipWriter deep;
    deep.Add("0.0.0.0/32", deep.Record({"A", "", "", "", "", "", "", ""}));
    deep.nodes.back()[0] = {IpipWriter::Child::NODE, deep.nodes.size()};
    deep.nodes.push_back({IpipWriter::Child{}, IpipWriter::Child{}});
    Result r = Import(deep);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("node " + std::to_string(deep.nodes.size() - 1) +
                         " lies 32 bits deep: a path through the tree runs deeper than 32 bits"),
              std::string::npos)
        << r.err;

    // A node two levels high, reached 1 bit deep and again 31 bits deep:
    // summed up once, it still may not run past 32 bits the second time.
    IpipWriter again;
    using Child = IpipWriter::Child;
    const Child record{Child::RECORD, again.Record({"A", "", "", "", "", "", "", ""})};
    // This node and the one after it form a subtree two bits high. Reached 1 bit deep it ends at
    // bit 3, which is fine; reached 31 bits deep it would end at bit 33.
    const size_t twoHigh = again.nodes.size();
    again.nodes.push_back({Child{Child::NODE, twoHigh + 1}, record});
    again.nodes.push_back({record, record});
    again.nodes[again.V4Root()][0] = {Child::NODE, twoHigh};
    size_t parent = again.V4Root();
    unsigned side = 1;
    // Only the first step takes side 1, since side 0 of the IPv4 root already leads to the
    // subtree; the other steps take side 0. After 30 steps parent is 30 bits deep, so its child is
    // 31 bits deep.
    for (int depth = 1; depth <= 30; ++depth, side = 0) {
        again.nodes[parent][side] = {Child::NODE, again.nodes.size()};
        parent = again.nodes.size();
        again.nodes.emplace_back();
    }
    again.nodes[parent][0] = {Child::NODE, twoHigh};
    r = Import(again);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("node " + std::to_string(twoHigh) + " is reached again 31 bits deep, where its paths run "
                         "past 32 bits"),
              std::string::npos)
        << r.err;

    std::filesystem::create_directory(dir.file("a-directory"));
    WriteFile(out, std::string("the old file"));
    struct Unreadable {
        std::vector<std::string> args;
        std::string message;
    } unreadable[] = {
        {{"import", dir.file("missing.ipdb"), out}, "cannot read " + dir.file("missing.ipdb") + ": No such file"},
        {{"import", dir.file("a-directory"), out},
         "cannot read " + dir.file("a-directory") + ": it is a directory, not a file (name the .ipdb file)"},
        {{"import", out, out}, "OUT " + out + " is SOURCE itself; name another file (nothing written)"},
    };
    for (const Unreadable &u : unreadable) {
        // Run directly, because Import and ImportBytes would first write a readable source and
        // always pass that path.
        Result failed = run.Run(u.args);
        EXPECT_EQ(failed.status, 1) << u.message;
        EXPECT_NE(failed.err.find(u.message), std::string::npos) << failed.err;
        EXPECT_EQ(ReadFile(out), "the old file");
    }
}

}  // namespace
}  // namespace ipdb_test
