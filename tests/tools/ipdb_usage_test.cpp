// ipdb's arguments: help on request, usage and status 2 on mistakes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ipdb_runner.h"

namespace ipdb_test {
namespace {

// Runs ipdb with fixed argument lists and checks three things for each: exit status, standard
// output and standard error. A request for help must give status 0 with the usage on standard
// output. A mistake must give status 2 with the problem and a usage line on standard error, and
// nothing on the other stream. Each test walks a table of cases through one Runner, and the
// expectations carry a label so that a failure names its case.
TEST(IpdbUsage, HelpPrintsUsageOnStdoutAndSucceeds)
{
    Runner run;
    // The last case puts --help after a database and an address: help must win even when the
    // operands before it are complete.
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"-h"}, {"help"}, {"lookup", "--help"}, {"export", "--help"},
        {"info", "--help"}, {"verify", "--help"}, {"build", "-h"}, {"import", "--help"}, {"lookup", "db", "1.2.3.4", "--help"},
    };
    for (const std::vector<std::string> &args : cases) {
        Result result = run.Run(args);
        // The usage line expected follows from the first argument: "-h" and "help" give "usage:
        // ipdb <command>", while "build" gives "usage: ipdb build".
        const std::string command = args[0][0] == '-' || args[0] == "help" ? "<command>" : args[0];
        EXPECT_EQ(result.status, 0) << args[0];
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the help text may change freely.
        EXPECT_EQ(result.out.rfind("usage: ipdb " + command, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "") << args[0];
    }
}

// Compares two spellings of one request, so the wording of the help can change without touching
// the table.
TEST(IpdbUsage, HelpWithACommandPrintsThatCommandsHelp)
{
    Runner run;
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"help", "lookup"}, {"lookup", "--help"}}, {{"help", "export"}, {"export", "--help"}},
        {{"help", "info"}, {"info", "--help"}},     {{"help", "verify"}, {"verify", "--help"}},
        {{"help", "build"}, {"build", "--help"}},   {{"help"}, {"--help"}},
        {{"help", "--help"}, {"--help"}},
    };
    for (const auto &c : cases) {
        // The last word serves only as the failure label: "lookup" for {"help", "lookup"}, "help"
        // for the bare form.
        const std::string name = c.first.back();
        Result help = run.Run(c.first);
        Result direct = run.Run(c.second);
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(help.err, "") << name;
        EXPECT_EQ(help.out, direct.out) << name;
    }
    // Each command's own text, not the general one.
    EXPECT_EQ(run.Run({"help", "verify"}).out.rfind("usage: ipdb verify DB\n", 0), 0u);
    EXPECT_NE(run.Run({"help", "lookup"}).out, run.Run({"help", "export"}).out);
}

TEST(IpdbUsage, BadArgumentsPrintUsageOnStderrAndExit2)
{
    Runner run;
    struct Case {
        std::vector<std::string> args;
        // Must follow "ipdb: " at the very start of standard error. An entry ending in a line
        // break fixes the whole first line; the others leave its tail open.
        const char *problem;
        // May stand anywhere in standard error. It names the command once that is recognised, and
        // is the general form otherwise.
        const char *usage;
    };
    const Case cases[] = {
        {{}, "no command given", "usage: ipdb <command>"},
        {{"frobnicate"},
         "unknown command 'frobnicate': the commands are lookup, export, info, verify, build, import\n",
         "usage: ipdb <command>"},
        {{"help", "nosuch"},
         "unknown command 'nosuch': the commands are lookup, export, info, verify, build, import\n",
         "usage: ipdb <command>"},
        {{"help", "Lookup"}, "unknown command 'Lookup'", "usage: ipdb <command>"},
        {{"help", "lookup", "export"}, "help takes one command at most, as in 'ipdb help lookup'",
         "usage: ipdb <command>"},
        {{"lookup"}, "lookup needs a database file", "usage: ipdb lookup"},
        {{"lookup", "--utf8", "db"}, "unknown option --utf8", "usage: ipdb lookup"},
        {{"export", "db"}, "export needs DB and OUT", "usage: ipdb export"},
        {{"export", "db", "out", "1.2.3.4"}, "export needs DB and OUT", "usage: ipdb export"},
        {{"info"}, "info needs exactly one database file", "usage: ipdb info"},
        {{"info", "a", "b"}, "info needs exactly one database file", "usage: ipdb info"},
        {{"lookup", "--format", "xml", "db"}, "unknown format 'xml': use tsv or json", "usage: ipdb lookup"},
        {{"lookup", "db", "--format"}, "option --format needs a value", "usage: ipdb lookup"},
        {{"lookup", "--raw", "--format=json", "db"}, "--raw cannot be used with --format json", "usage: ipdb lookup"},
        {{"export", "--raw", "db", "out"}, "unknown option --raw", "usage: ipdb export"},
        {{"verify"}, "verify needs exactly one database file", "usage: ipdb verify"},
        {{"build", "--raw", "a", "b"}, "unknown option --raw", "usage: ipdb build"},
        {{"build", "a"}, "build needs TSV and OUT", "usage: ipdb build"},
        {{"import", "a.ipdb"}, "import needs SOURCE (an IPIP.net .ipdb file) and OUT", "usage: ipdb import"},
        {{"import", "a.ipdb", "b", "--language"}, "option --language needs a value", "usage: ipdb import"},
        {{"import", "--utf8", "a.ipdb", "b"}, "unknown option --utf8", "usage: ipdb import"},
    };
    for (const Case &c : cases) {
        Result result = run.Run(c.args);
        EXPECT_EQ(result.status, 2) << c.problem;
        // Keeps the usage text out of output that a caller may be redirecting to a file.
        EXPECT_EQ(result.out, "") << c.problem;
        EXPECT_EQ(result.err.rfind(std::string("ipdb: ") + c.problem, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.usage), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace ipdb_test
