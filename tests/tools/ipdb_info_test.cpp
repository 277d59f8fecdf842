// ipdb info: the description of a sound file, and the problems of damaged
// ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

using kvo_test::ReadFile;
using kvo_test::WriteFile;

// Derives the expected text of ipdb info from the bytes of the sample database, then damages
// copies of it and looks for the faults in the report. The offsets of the first and last index
// records stand at bytes 0 and 4 of the file, and the index runs between them in 7-byte entries: a
// 4-byte start address, then a 3-byte data offset, low byte first. The damage cases work out their
// positions from these two offsets.
void PutLe(std::string *bytes, uint32_t at, uint32_t value, int width)
{
    // Low byte first: 0x01000000 with width 4 is stored as 00 00 00 01. A width of 3 stops before
    // the next entry's start address.
    for (int i = 0; i < width; ++i) {
        (*bytes)[at + static_cast<uint32_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

uint32_t GetLe4(const std::string &bytes, uint32_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the
        // higher bits, and at() throws if the file is too short.
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + static_cast<uint32_t>(i)));
    }
    return value;
}

std::string Hex(uint32_t value)
{
    char text[16];
    // Capital digits without padding, as info prints offsets: 4 becomes 0x4.
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
    return text;
}

TEST_F(SampleTest, InfoDescribesASoundDatabase)
{
    const std::string bytes = ReadFile(db);
    const uint32_t first = GetLe4(bytes, 0);
    const uint32_t last = GetLe4(bytes, 4);
    // The last offset points at the start of the last 7-byte entry, so the index must end exactly
    // where the file does.
    ASSERT_EQ(bytes.size(), last + 7u);

    Result result = run.Run({"info", db});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const std::string &out = result.out;
    EXPECT_NE(out.find("size:         " + std::to_string(bytes.size()) + " bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("first index:  " + Hex(first) + " (" + std::to_string(first) + ")\n"), std::string::npos) << out;
    EXPECT_NE(out.find("last index:   " + Hex(last) + " (" + std::to_string(last) + ")\n"), std::string::npos) << out;
    EXPECT_NE(out.find("records:      35\n"), std::string::npos) << out;
    EXPECT_NE(out.find("first record: 0.0.0.0 - 0.255.255.255\tIANA保留地址\t本网络\n"), std::string::npos) << out;
    EXPECT_NE(out.find("last record:  255.255.255.0 - 255.255.255.255\tIANA保留地址\t样本数据库 2026-12\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("check:        ok\n"), std::string::npos) << out;
}

// Admins match the check's line in scripts as the guides quote it, and the
// value stands in a column: every quote of it, in the guides and in ipdb's
// own help, must be info's last line character for character.
TEST_F(SampleTest, GuidesQuoteTheCheckLineAsInfoPrintsIt)
{
    Result result = run.Run({"info", db});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string &out = result.out;
    ASSERT_GE(out.size(), 2u);
    ASSERT_EQ(out.back(), '\n') << out;
    // Starting at size() - 2 skips the closing line feed. If there is no other, rfind returns
    // npos, and adding 1 wraps it to 0.
    const size_t lastStart = out.rfind('\n', out.size() - 2) + 1;  // 0 when there is one line
    const std::string lastLine = out.substr(lastStart, out.size() - 1 - lastStart);

    const struct {
        const char *name;
        std::string text;
    } kGuides[] = {
        {"README.md", ReadFile(KVO_SOURCE_DIR "/README.md")},
        {"package/README.txt", ReadFile(KVO_SOURCE_DIR "/package/README.txt")},
        {"package/kvo_ipdata_README.txt", ReadFile(KVO_SOURCE_DIR "/package/kvo_ipdata_README.txt")},
        {"ipdb help info", run.Run({"help", "info"}).out},
    };
    // Looser than the real line on purpose: a quote with other spacing must still be found, so
    // that the exact comparison below can reject it.
    const std::regex quote("check:[ \t]*ok");
    for (const auto &guide : kGuides) {
        size_t quotes = 0;
        for (auto it = std::sregex_iterator(guide.text.begin(), guide.text.end(), quote); it != std::sregex_iterator();
             ++it) {
            ++quotes;
            EXPECT_EQ(it->str(), lastLine) << guide.name << " quotes the check's line otherwise than ipdb info prints it";
        }
        // Without this, a guide that has no quote would pass with nothing compared.
        EXPECT_GT(quotes, 0u) << guide.name << " no longer quotes the check's line";
    }
}

TEST_F(SampleTest, InfoListsWhatIsWrongWithADamagedFile)
{
    const std::string good = ReadFile(db);
    const uint32_t first = GetLe4(good, 0);
    const uint32_t last = GetLe4(good, 4);

    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> problems;  // each must appear in the report
    };
    std::vector<Case> cases;
    cases.push_back({"empty", "", {"  - the header: it is 0 bytes long, shorter than its 8-byte header\n"}});
    cases.push_back({"header cut", good.substr(0, 6), {"it is 6 bytes long, shorter than its 8-byte header"}});
    // Cuts the file 3 bytes into the 11th index entry; the header stays whole, but its last offset
    // now points past the end.
    cases.push_back({"truncated in the index",
                     good.substr(0, first + 7 * 10 + 3),
                     {"last record:  none: index offset " + Hex(last) + " lies outside the file\n",
                      "  - the header: its index lies outside the file (" + std::to_string(first + 7 * 10 + 3) +
                          " bytes)\n"}});

    std::string misaligned = good;
    // 35 records put the offsets 34 * 7 = 238 bytes apart; 3 less is 235, which 7 does not divide.
    PutLe(&misaligned, 4, last - 3, 4);
    cases.push_back({"misaligned header", misaligned, {"the offsets are not whole records apart", "is not a whole number of 7-byte records"}});

    std::string inHeader = good;
    PutLe(&inHeader, 0, 4, 4);
    cases.push_back({"first offset in the header", inHeader, {"its index starts inside its 8-byte header (at 0x4)"}});

    std::string reversed = good;
    PutLe(&reversed, 0, last, 4);
    PutLe(&reversed, 4, first, 4);
    cases.push_back({"offsets swapped", reversed,
                     {"records:      unknown: the last index offset lies below the first",
                      "its index ends (" + Hex(first) + ") before it starts (" + Hex(last) + ")"}});

    std::string badData = good;
    // The report counts records from 1, so entry 2 here is its record 3. Adding 4 skips the start
    // address to reach the data offset: 0xFFFFFF lies past the data area, and 2 below, inside the
    // header.
    PutLe(&badData, first + 7 * 2 + 4, 0xFFFFFF, 3);
    PutLe(&badData, first + 7 * 4 + 4, 2, 3);
    cases.push_back({"data offsets outside",
                     badData,
                     {"  - record 3 (index offset " + Hex(first + 7 * 2) + "): data offset 0xFFFFFF lies outside the data area (0x8 to " + Hex(first - 1) + ")\n",
                      "  - record 5 (index offset " + Hex(first + 7 * 4) + "): data offset 0x2 lies outside the data area"}});

    std::string unordered = good;
    // Entry 5, the report's record 6, gets the highest address, so the fault shows at record 7,
    // whose own start is unchanged.
    PutLe(&unordered, first + 7 * 5, 0xFFFFFFFF, 4);
    cases.push_back({"start addresses out of order",
                     unordered,
                     {"  - record 7 (index offset " + Hex(first + 7 * 6) + "): start address 100.128.0.0 is not above the previous record's 255.255.255.255\n"}});

    // A fault on every record is listed a few times and then counted.
    std::string allUnordered = good;
    for (uint32_t at = first; at <= last; at += 7) {
        PutLe(&allUnordered, at, 0x01000000, 4);
    }
    // 35 records, each with its start not above the previous one's (but the
    // first), and each but the last with its end not below the next start.
    cases.push_back({"every start equal", allUnordered, {"  - ... and 48 more problems; 35 of the 35 records have problems\n"}});

    for (const Case &c : cases) {
        const std::string path = dir.file("damaged.dat");
        WriteFile(path, c.bytes);
        Result result = run.Run({"info", path});
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find("check:        failed"), std::string::npos) << c.name << "\n" << result.out;
        for (const std::string &problem : c.problems) {
            EXPECT_NE(result.out.find(problem), std::string::npos) << c.name << ": " << problem << "\n" << result.out;
        }
        // Scripts match the ok line, so a failed report must not contain it anywhere.
        EXPECT_EQ(result.out.find("check:        ok"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace ipdb_test
