// Writes the fuzzers' seed corpora: databases built from records so that
// every form of the format occurs, small hand-laid files with the layouts no
// builder writes (and the damage a download can do), address texts from the
// edges of the acceptance rules, database texts for the conversion, and
// IPIP.net files for the importer.
//
// Usage: make_seeds OUTDIR   (creates OUTDIR/database, OUTDIR/address, OUTDIR/utf8, OUTDIR/import)

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ipip_writer.h"
#include "qqwry/builder.h"
#include "qqwry/byte_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

bool g_failed = false;

void Write(const fs::path &dir, const std::string &name, const Bytes &bytes)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).string().c_str());
        g_failed = true;
    }
}

void Write(const fs::path &dir, const std::string &name, const std::string &text)
{
    Write(dir, name, Bytes(text.begin(), text.end()));
}

uint32_t Ip(int a, int b, int c, int d)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
           static_cast<uint32_t>(d);
}

void Build(const fs::path &dir, const std::string &name, const std::vector<qqwry::Record> &records)
{
    Bytes bytes;
    std::string error;
    if (!qqwry::BuildDatabase(records, &bytes, &error)) {
        std::fprintf(stderr, "make_seeds: %s: %s\n", name.c_str(), error.c_str());
        g_failed = true;
        return;
    }
    Write(dir, name, bytes);
}

// Hand-laid files, written front to back.
using Layout = qqwry::ByteWriter;

void DatabaseSeeds(const fs::path &dir)
{
    const std::string china = "\xD6\xD0\xB9\xFA";        // GB2312
    const std::string beijing = "\xB1\xB1\xBE\xA9";      // GB2312
    const std::string tochigi = "\xC8\xD5\xB1\xBE\x96\xD0\xC4\xBE";  // GBK only: 0x96 0xD0
    Build(dir, "one-record.dat", {{Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), "AB", ""}});
    Build(dir, "two-records.dat",
          {{Ip(10, 0, 0, 0), Ip(10, 255, 255, 255), "LAN", "A"}, {Ip(11, 0, 0, 0), Ip(11, 0, 0, 9), "X", "Y"}});
    // Every sharing form: country redirected (mode 2), a country and
    // location pair redirected (mode 1, to a place that itself starts with
    // a mode 2 field and to one that holds the country in place), a location
    // redirected, texts that begin with mode bytes, empty texts, a gap.
    Build(dir, "shared.dat",
          {
              {Ip(0, 0, 0, 0), Ip(0, 255, 255, 255), "IANA", "reserved"},
              {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), china, beijing},
              {Ip(1, 0, 1, 0), Ip(1, 0, 1, 255), china, "CT"},
              {Ip(1, 0, 2, 0), Ip(1, 0, 2, 255), china, beijing},
              {Ip(1, 0, 4, 0), Ip(1, 0, 4, 255), "IANA", "CT"},
              {Ip(1, 0, 5, 0), Ip(1, 0, 5, 255), "IANA", "reserved"},
              {Ip(1, 0, 6, 0), Ip(1, 0, 6, 255), "\x01lead", "\x02lead"},
              {Ip(1, 0, 7, 0), Ip(1, 0, 7, 255), "", ""},
              {Ip(1, 0, 8, 0), Ip(1, 0, 8, 255), tochigi, ""},
              {Ip(1, 0, 9, 0), Ip(1, 0, 9, 255), "\x01lead", "CT"},
              {Ip(192, 0, 2, 0), Ip(192, 0, 2, 255), "TEST-NET-1", "\x02lead"},
              {Ip(255, 255, 255, 0), Ip(255, 255, 255, 255), "IANA", "version 2024"},
          });

    std::vector<qqwry::Record> many;
    for (uint32_t i = 0; i < 100; ++i) {
        many.push_back({i * 0x01000000u + i, i * 0x01000000u + 0xFFFF, i % 3 == 0 ? china : "C" + std::to_string(i % 7),
                        "L" + std::to_string(i % 11)});
    }
    Build(dir, "hundred-records.dat", many);

    Write(dir, "empty.dat", Bytes());
    Write(dir, "header-only.dat", Layout().U32(8).U32(8).Written());
    Write(dir, "header-past-end.dat", Layout().U32(0x100).U32(0x200).Written());
    Write(dir, "header-near-2-32.dat", Layout().U32(0xFFFFFFF9u).U32(0xFFFFFFFFu).U32(0).U24(0).Written());
    Write(dir, "header-reversed.dat",
          Layout().U32(15).U32(8).U32(Ip(1, 0, 0, 0)).U24(22).U32(Ip(2, 0, 0, 0)).U24(22).U32(0).Text("A").Text("B")
              .Written());
    // Mode 1 whose target begins with 0x01: the country text starts with it.
    Write(dir, "target-starts-with-mode-1.dat",
          Layout().U32(22).U32(22).U32(Ip(1, 0, 0, 255)).U8(1).U24(16).Text("\x01" "AB").Text("L")
              .U32(Ip(1, 0, 0, 0)).U24(8).Written());
    // A location field of form mode 1.
    Write(dir, "location-mode-1.dat",
          Layout().U32(8).U32(8).U32(Ip(1, 0, 0, 0)).U24(15).U32(Ip(1, 0, 0, 255)).Text("C").U8(1).U24(25)
              .Text("LOC").Written());
    // Texts that run off the end of the file.
    Write(dir, "text-runs-off-end.dat",
          Layout().U32(8).U32(8).U32(Ip(1, 0, 0, 0)).U24(15).U32(Ip(1, 0, 0, 255)).Bytes("ABC").Written());
    // Data and redirect offsets into the header and past the end.
    Write(dir, "offsets-into-header.dat",
          Layout().U32(8).U32(15).U32(0).U24(0).U32(Ip(1, 0, 0, 0)).U24(22).U32(0).U8(1).U24(4).Written());
    Write(dir, "offsets-past-end.dat",
          Layout().U32(8).U32(15).U32(0).U24(0xFFFFFF).U32(Ip(1, 0, 0, 0)).U24(22).U32(0).U8(2).U24(0xFFFFFF).U8(1)
              .U24(0xFFFFF0).Written());
}

void AddressSeeds(const fs::path &dir)
{
    const char *texts[] = {
        "0.0.0.0", "1.2.3.4", "192.168.001.010", "255.255.255.255", "1.2.3.300", "999.999.999.999",
        "1.2.3.4.5", "10.20.30", "16909060", "99999999999", ".1.2.3.4", "1.2.3.4.", ".1.2.3.", "1.2.3",
        "1..2.3.4", "1.2.3.4 ", "1.2.3.a", "+1.2.3.4", "-1.2.3.4", "4294967295.4294967296.1",
        "000000000000000000000000000001.2.3.4", "..1.2.3", "1.2.3..",
    };
    int n = 0;
    for (const char *text : texts) {
        Write(dir, "text-" + std::to_string(n++), std::string(text));
    }
    // Value and buffer size ahead of a NUL, so the text itself is empty.
    Write(dir, "value-size-8", Bytes{0x01, 0xA8, 0xC0, 0xC0, 16, 0});
    Write(dir, "value-size-0", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 8, 0});
}

void Utf8Seeds(const fs::path &dir)
{
    std::string chinese342;
    for (int i = 0; i < 342; ++i) {
        chinese342 += "\xD6\xD0";
    }
    Write(dir, "ascii", std::string("Loopback, documentation"));
    Write(dir, "gb2312", std::string("\xD6\xD0\xB9\xFA"));
    Write(dir, "gbk-only", std::string("\xC8\xD5\xB1\xBE\x96\xD0\xC4\xBE"));
    Write(dir, "not-gbk", std::string("AB\x81\x30" "CD"));
    Write(dir, "cut-lead-byte", std::string("\xD6"));
    Write(dir, "euro", std::string("\x80" "1"));
    Write(dir, "chinese-342", chinese342);
    Write(dir, "ascii-then-chinese-341", "A" + chinese342.substr(2));
    Write(dir, "lead-at-1023", std::string(1022, 'a') + "\xD6\xD0" + "tail");
    Write(dir, "nul-inside", std::string("AB\0\xD6\xD0", 5));
    Write(dir, "long-ascii", std::string(1500, 'x'));
}

void ImportSeeds(const fs::path &dir)
{
    using kvo_test::IpipWriter;
    IpipWriter classic;
    classic.Add("0.0.0.0/8", classic.Record({"IANA", "", "", "", "\xE4\xBF\x9D\xE7\x95\x99", "", "", ""}));
    classic.Add("1.0.0.0/24", classic.Record({"\xE4\xB8\xAD\xE5\x9B\xBD", "A", "A", "", "", "B", "CN", "AS"}));
    classic.Add("1.0.1.0/24", classic.Record({"\xE4\xB8\xAD\xE5\x9B\xBD", "A", "A", "", "", "B", "CN", "XX"}));
    classic.Add("8.8.8.8/32", classic.Record({"US", "CA", "", "", "", "G", "US", "NA"}));
    classic.Add("255.255.255.0/24", classic.Record({"E", "", "", "", "", "2026", "", ""}));
    Write(dir, "classic.ipdb", classic.Bytes());
    IpipWriter v4only = classic;
    v4only.ipVersion = 1;
    v4only.writeV4node = false;
    Write(dir, "ipv4-only.ipdb", v4only.Bytes());
    IpipWriter two;
    two.languages = {{"CN", 0}, {"EN", 8}};
    two.Add("0.0.0.0/0", two.Record({"a", "b", "c", "d", "e", "f", "g", "h", "A", "B", "C", "D", "E", "F", "G", "H"}));
    Write(dir, "two-languages.ipdb", two.Bytes());
    // 32 levels of one node whose children are the same: 2^32 paths.
    IpipWriter shared;
    const size_t a = shared.Record({"a", "", "", "", "", "", "", ""});
    const size_t b = shared.Record({"b", "", "", "", "", "", "", ""});
    shared.ShareEveryPath(a, b);
    Write(dir, "shared-paths.ipdb", shared.Bytes());
    IpipWriter loop = classic;
    loop.nodes[loop.V4Root() + 1][0] = {IpipWriter::Child::NODE, loop.V4Root()};
    Write(dir, "loop.ipdb", loop.Bytes());
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const char *kinds[] = {"database", "address", "utf8", "import"};
    for (const char *kind : kinds) {
        std::error_code ec;
        fs::create_directories(out / kind, ec);
        if (ec) {
            std::fprintf(stderr, "make_seeds: cannot create %s: %s\n", (out / kind).string().c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    DatabaseSeeds(out / "database");
    AddressSeeds(out / "address");
    Utf8Seeds(out / "utf8");
    ImportSeeds(out / "import");
    return g_failed ? 1 : 0;
}
