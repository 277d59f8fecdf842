// Writes generated records as the source of a database, in `ipdb build`'s
// form with GBK texts, and a list of addresses to look up in it: the input
// of the comparison between the Linux and the Windows build.
//
//   gen_records [--varied] RECORDS SEED TSV ADDRESSES

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qqwry/tsv.h"
#include "record_generator.h"

namespace {

const char USAGE[] =
    "usage: gen_records [--varied] RECORDS SEED TSV ADDRESSES\n"
    "\n"
    "Writes RECORDS generated records (at least 2) to TSV, one line each in the\n"
    "form `ipdb build` reads, with GBK texts; and to ADDRESSES one address per\n"
    "line to look up in them. The same SEED gives the same files.\n"
    "\n"
    "  --varied   add the rare forms: empty texts, texts that begin with a mode\n"
    "             byte, long texts, every kind of GBK character both builds\n"
    "             convert alike, ranges of one address\n";

// Returns the exit status for a wrong command line, so that main can report and leave in one
// statement. It differs from the 1 of a failed write.
int Usage(const char *problem)
{
    std::fprintf(stderr, "gen_records: %s\n\n%s", problem, USAGE);
    return 2;
}

// A whole decimal number in [lo, hi].
bool ParseNumber(const char *text, unsigned long lo, unsigned long hi, unsigned long *value)
{
    char *end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    // Refuses overflow, text without digits and trailing characters: "12x" leaves end at the x.
    // The minus sign needs its own test because strtoul accepts "-1" and wraps it to the largest
    // value.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < lo || v > hi) {
        return false;
    }
    *value = v;
    return true;
}

bool WriteAll(const std::string &path, const std::string &text)
{
    // Binary mode keeps each newline a single byte on every platform.
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        std::fprintf(stderr, "gen_records: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool bWritten = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show only here.
    bWritten = std::fclose(fp) == 0 && bWritten;
    if (!bWritten) {
        std::fprintf(stderr, "gen_records: cannot write %s: is the disk full?\n", path.c_str());
    }
    return bWritten;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    kvo_test::Shape shape;
    // The option counts only as the first argument. Removing it puts the four operands at 0 to 3
    // in either form.
    if (!args.empty() && args[0] == "--varied") {
        shape.bVaried = true;
        args.erase(args.begin());
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() != 4) {
        return Usage("expected RECORDS SEED TSV ADDRESSES");
    }
    unsigned long nRecords = 0;
    unsigned long ulSeed = 0;
    if (!ParseNumber(args[0].c_str(), 2, 10000000, &nRecords)) {
        return Usage("RECORDS must be a whole number from 2 to 10000000");
    }
    if (!ParseNumber(args[1].c_str(), 0, 0xFFFFFFFFul, &ulSeed)) {
        return Usage("SEED must be a whole number from 0 to 4294967295");
    }
    shape.nRecords = nRecords;
    // The cast loses nothing, as the range check above stops at 32 bits.
    shape.ulSeed = static_cast<uint32_t>(ulSeed);

    // Records and both texts are held whole in memory, and no file is touched before they are
    // complete.
    const std::vector<qqwry::Record> records = kvo_test::GenerateRecords(shape);
    std::string tsv;
    for (const qqwry::Record &r : records) {
        tsv += qqwry::FormatLine(r);
    }
    std::string addresses;
    for (uint32_t ip : kvo_test::LookupAddresses(records, shape.ulSeed)) {
        addresses += qqwry::FormatAddress(ip) + "\n";
    }
    // The addresses are written only if the TSV was. A failure of either gives exit status 1, and
    // a file already written stays.
    return WriteAll(args[2], tsv) && WriteAll(args[3], addresses) ? 0 : 1;
}
