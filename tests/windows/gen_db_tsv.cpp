// Writes the source of a large generated database for the comparison of the
// Windows build with the Linux build, and the addresses to look up in it.
//
//   gen_db_tsv RECORDS SEED TSV ADDRESSES
//
// TSV: RECORDS ranges that cover the whole address space, in 'ipdb build'
// form with GBK texts. The texts mix ASCII, GB2312 characters and GBK-only
// characters from both of GBK's extra areas, are shared between records
// the way real databases share them (so that every redirect form appears),
// and include empty texts, texts that begin with a redirect mode byte and
// texts longer than a script buffer. Every text stays within what both
// builds convert alike: no UTF-8 form reaches 1023 bytes, and no code that
// only one of the two systems' GBK tables maps (the unassigned codes of the
// symbol rows and most of row FE, private use in code page 936).
//
// ADDRESSES: one text per line: the first and last address of every record
// of the first and last hundred and of about 2,000 records between, and
// 2,000 random addresses.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::mt19937_64 g_rng;

uint32_t Uniform(uint32_t lo, uint32_t hi)
{
    return std::uniform_int_distribution<uint32_t>(lo, hi)(g_rng);
}

bool Chance(double p)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(g_rng) < p;
}

std::string Dotted(uint32_t v)
{
    char sz[16];
    snprintf(sz, sizeof(sz), "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return sz;
}

void AppendPair(std::string *s, uint32_t lead, uint32_t trail)
{
    s->push_back(static_cast<char>(lead));
    s->push_back(static_cast<char>(trail));
}

// One character of the text: ASCII, a GB2312 hanzi, or a hanzi that only
// GBK has.
void AppendCharacter(std::string *s)
{
    static const char kAscii[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.,()/&+:'";
    uint32_t nKind = Uniform(0, 99);
    if (nKind < 25) {
        s->push_back(kAscii[Uniform(0, sizeof(kAscii) - 2)]);
    } else if (nKind < 75) {
        // GB2312 level 1 and 2 hanzi; D7FA-D7FE are unassigned.
        uint32_t lead = Uniform(0xB0, 0xF7);
        uint32_t trail = Uniform(0xA1, lead == 0xD7 ? 0xF9 : 0xFE);
        AppendPair(s, lead, trail);
    } else if (nKind < 88) {
        // GBK/3: lead 81-A0, trail 40-FE without 7F.
        uint32_t trail = Uniform(0x40, 0xFD);
        AppendPair(s, Uniform(0x81, 0xA0), trail >= 0x7F ? trail + 1 : trail);
    } else {
        // GBK/4: lead AA-FD, trail 40-A0 without 7F. Row FE is left out:
        // code page 936 maps most of it to private-use characters, which
        // the C library's GBK does not know, so there the Linux build stops
        // where the Windows build goes on, as each is meant to.
        uint32_t trail = Uniform(0x40, 0x9F);
        AppendPair(s, Uniform(0xAA, 0xFD), trail >= 0x7F ? trail + 1 : trail);
    }
}

std::string MakeText()
{
    std::string s;
    if (Chance(0.04)) {
        return s;
    }
    if (Chance(0.01)) {
        // Stored elsewhere and redirected to, since in place it would read
        // as a redirect; converts to the same control character on both.
        s.push_back(static_cast<char>(Uniform(1, 2)));
    }
    // Mostly short, sometimes longer than the 256-byte buffer in UTF-8 (at
    // three bytes a hanzi) but always far below 1023 bytes.
    uint32_t nLen = Chance(0.02) ? Uniform(90, 200) : Uniform(1, 14);
    for (uint32_t i = 0; i < nLen; ++i) {
        AppendCharacter(&s);
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: gen_db_tsv RECORDS SEED TSV ADDRESSES\n");
        return 2;
    }
    const uint32_t nRecords = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    g_rng.seed(strtoull(argv[2], nullptr, 10));
    if (nRecords < 2) {
        fprintf(stderr, "gen_db_tsv: at least 2 records\n");
        return 2;
    }

    // Range starts: 0, a few ranges of one address, the rest random.
    std::set<uint32_t> starts = {0};
    while (starts.size() < nRecords) {
        uint32_t v = Uniform(1, 0xFFFFFFFEu);
        starts.insert(v);
        if (Chance(0.01) && starts.size() < nRecords) {
            starts.insert(v + 1);
        }
    }
    std::vector<uint32_t> vStarts(starts.begin(), starts.end());

    std::vector<std::string> countries(400);
    for (std::string &c : countries) {
        c = MakeText();
    }
    std::vector<std::string> locations(nRecords / 5 + 1);
    for (std::string &l : locations) {
        l = MakeText();
    }

    FILE *fpTsv = fopen(argv[3], "wb");
    FILE *fpAddr = fopen(argv[4], "wb");
    if (fpTsv == nullptr || fpAddr == nullptr) {
        perror("gen_db_tsv");
        return 1;
    }
    std::string prevCountry, prevLocation;
    for (size_t i = 0; i < vStarts.size(); ++i) {
        uint32_t ulEnd = i + 1 < vStarts.size() ? vStarts[i + 1] - 1 : 0xFFFFFFFFu;
        // Skewed picks, so that some texts are shared by many records; a
        // repeated pair makes the country and location redirect together.
        std::string country, location;
        if (i > 0 && Chance(0.1)) {
            country = prevCountry;
            location = prevLocation;
        } else {
            uint32_t r = Uniform(0, 999);
            country = countries[(r * r) / 2500];
            location = Chance(0.4) ? MakeText() : locations[Uniform(0, static_cast<uint32_t>(locations.size() - 1))];
        }
        fprintf(fpTsv, "%s\t%s\t%s\t%s\n", Dotted(vStarts[i]).c_str(), Dotted(ulEnd).c_str(), country.c_str(),
                location.c_str());
        if (i < 100 || i + 100 >= vStarts.size() || Chance(2000.0 / nRecords)) {
            fprintf(fpAddr, "%s\n%s\n", Dotted(vStarts[i]).c_str(), Dotted(ulEnd).c_str());
        }
        prevCountry = country;
        prevLocation = location;
    }
    for (int i = 0; i < 2000; ++i) {
        fprintf(fpAddr, "%s\n", Dotted(Uniform(0, 0xFFFFFFFFu)).c_str());
    }
    if (fclose(fpTsv) != 0 || fclose(fpAddr) != 0) {
        perror("gen_db_tsv");
        return 1;
    }
    return 0;
}
