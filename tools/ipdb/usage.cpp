#include "usage.h"

#include <cstdio>

#include "commands.h"

namespace ipdb {
namespace {

const char MAIN_USAGE[] =
    "usage: ipdb <command> [options] ARGS...\n"
    "\n"
    "Looks up, exports, checks and builds qqwry.dat IP location databases.\n"
    "\n"
    "commands:\n"
    "  lookup [--raw] DB [ADDRESS...]  print the country and location texts of addresses\n"
    "  export DB OUT [START END]       write records to OUT as tab-separated lines\n"
    "  info DB                         describe a database and check its structure\n"
    "  build [--utf8] TSV OUT          build a database from tab-separated lines\n"
    "\n"
    "'ipdb <command> --help' describes one command; 'ipdb --version' prints\n"
    "the version. Exit status: 0 done, 1 failed, 2 bad arguments.\n";

const char LOOKUP_USAGE[] =
    "usage: ipdb lookup [--raw] DB [ADDRESS...]\n"
    "\n"
    "Prints one line per address: the country text, a tab, the location text.\n"
    "Addresses are dotted text such as 192.168.0.1, accepted as the extension\n"
    "accepts them. Without ADDRESS arguments one address is read from each\n"
    "line of standard input (a trailing CR is dropped).\n"
    "\n"
    "A text that is not an address prints a lone tab, so that output lines stay\n"
    "aligned with the input, and a message on standard error; the exit status\n"
    "is then 1.\n"
    "\n"
    "  --raw   print the database's own bytes (GBK) instead of UTF-8\n";

const char EXPORT_USAGE[] =
    "usage: ipdb export DB OUT [START END]\n"
    "\n"
    "Writes records of DB to OUT, replacing it: one line per record, start\n"
    "address, end address, country text and location text separated by tabs,\n"
    "the texts in the database's own bytes (GBK). 'ipdb build' reads this form\n"
    "back.\n"
    "\n"
    "Without START and END every record is written. With them (dotted text),\n"
    "the lines run from the record that holds START up to, but not including,\n"
    "the record that holds END.\n"
    "\n"
    "Prints how many lines were written; shows progress on standard error when\n"
    "that is a terminal.\n";

const char INFO_USAGE[] =
    "usage: ipdb info DB\n"
    "\n"
    "Prints the file size, the header's first and last index offsets, the record\n"
    "count and the first and last records (texts in UTF-8), then checks the\n"
    "structure: index offsets inside the file and a whole number of 7-byte\n"
    "records apart, start addresses ascending, data offsets inside the file.\n"
    "Lists every problem found and exits with status 1 when there is one.\n";

const char BUILD_USAGE[] =
    "usage: ipdb build [--utf8] TSV OUT\n"
    "\n"
    "Builds the database OUT from TSV, whose lines have the export's form:\n"
    "  START<TAB>END<TAB>COUNTRY<TAB>LOCATION\n"
    "START and END are strict dotted quads (a.b.c.d, each 0-255, no leading\n"
    "zeros), START not above END. Lines are sorted by address and their ranges\n"
    "do not overlap. A trailing CR is dropped. The texts may be empty and may\n"
    "not hold a NUL byte.\n"
    "\n"
    "On bad input the error names the line, and OUT is left as it was.\n"
    "\n"
    "  --utf8  the texts are UTF-8; convert them to the database's GBK\n"
    "          (without it they are taken as GBK bytes, as 'export' writes them)\n";

}  // namespace

const char *UsageText(const std::string &command)
{
    if (command == "lookup") {
        return LOOKUP_USAGE;
    }
    if (command == "export") {
        return EXPORT_USAGE;
    }
    if (command == "info") {
        return INFO_USAGE;
    }
    if (command == "build") {
        return BUILD_USAGE;
    }
    return MAIN_USAGE;
}

int ShowHelp(const std::string &command)
{
    std::fputs(UsageText(command), stdout);
    return EXIT_OK;
}

int UsageError(const std::string &command, const std::string &problem)
{
    std::fprintf(stderr, "ipdb: %s\n\n%s", problem.c_str(), UsageText(command));
    return EXIT_USAGE;
}

}  // namespace ipdb
