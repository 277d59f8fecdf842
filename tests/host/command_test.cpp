// The exthost command end to end: the built program on the built library.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_fixture.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using namespace host_test;

// Runs the built exthost program as a separate process on the built extension library and judges
// it from outside, by exit status, standard output and standard error. Each test starts with a
// sourcemod tree in its own temporary directory. RunExthost quotes the arguments, sends the line
// through the system's shell with all three streams redirected to files there, and reads the
// output into a CommandRun. Runs within a test reuse the same file names, which works because the
// files are read back before RunExthost returns. The tests expect status 0 for success, 1 for a
// refused load or console line, and 2 for bad arguments.
const char *const kExthost = KVO_EXTHOST_COMMAND;

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of arg. Between single quotes sh takes each byte as it stands, but a single
// quote cannot be escaped there, so it closes the quotes, adds an escaped one and opens them
// again: it's becomes 'it'\''s'. On Windows the text is only put between double quotes, so arg
// must not hold one itself.
std::string Quote(const std::string &arg)
{
#if defined(_WIN32)
    return "\"" + arg + "\"";
#else
    std::string strQuoted = "'";
    for (char c : arg) {
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return strQuoted + "'";
#endif
}

// Runs exthost with args through the system's shell, input on its standard
// input; its output is collected through files in dir.
CommandRun RunExthost(const kvo_test::TempDir &dir, const std::vector<std::string> &args, const std::string &input = "")
{
    std::string strIn = dir.file("stdin"), strOut = dir.file("stdout"), strErr = dir.file("stderr");
    // Written even when input is empty: given no addresses, exthost reads its standard input, and
    // an empty file ends that read at once where a terminal would keep the test waiting.
    kvo_test::WriteFile(strIn, input);
    std::string strCommand = Quote(kExthost);
    // The host of the line under test; 1.12's is exthost's default.
    if (TestLine() == exthost::SourceModLine::k1_13) {
        strCommand += " --sourcemod 1.13";
    }
    for (const std::string &arg : args) {
        strCommand += " " + Quote(arg);
    }
    // The redirection signs stay outside the quotes, or the shell would pass them on as arguments;
    // the paths are quoted because a temporary directory may have spaces in its name.
    strCommand += " <" + Quote(strIn) + " >" + Quote(strOut) + " 2>" + Quote(strErr);
#if defined(_WIN32)
    strCommand = "\"" + strCommand + "\"";  // cmd strips one pair of outer quotes
#endif
    CommandRun run;
    int nStatus = std::system(strCommand.c_str());
#if defined(_WIN32)
    run.status = nStatus;
#else
    // A process ended by a signal has no exit status. The -1 matches none of the statuses the
    // tests expect, so such a run cannot pass.
    run.status = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
#endif
    run.out = kvo_test::ReadFile(strOut);
    run.err = kvo_test::ReadFile(strErr);
    return run;
}

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { m_smDir = MakeSourcemodDir(m_dir); }

    kvo_test::TempDir m_dir;
    std::string m_smDir;
};

TEST_F(CommandTest, InfoShowsEveryAnswerAndRegistration)
{
    CommandRun run = RunExthost(m_dir, {"--info", kLibraryPath, m_smDir});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    const char *const kKeys[] = {"interface_version", "sourcemod", "name", "url", "tag", "author", "version", "description",
                                 "date", "is_metamod_extension", "query_running", "native", "library"};
    std::string strExpectedKeys, strKeys;
    for (const char *key : kKeys) {
        strExpectedKeys += std::string(key) + "\n";
    }
    for (size_t nPos = 0; nPos < run.out.size();) {
        size_t nEnd = run.out.find('\n', nPos);
        ASSERT_NE(std::string::npos, nEnd) << "unterminated last line";
        // The key is the text before the line's first ": ". A line without one would run on into
        // the lines after it, and the comparison below would fail. Joining the keys in order makes
        // a missing, added or moved key fail as well.
        strKeys += run.out.substr(nPos, run.out.find(": ", nPos) - nPos) + "\n";
        nPos = nEnd + 1;
    }
    EXPECT_EQ(strExpectedKeys, strKeys);
    // Searched as one text across the line break, so the two lines must also stand next to each
    // other.
    EXPECT_NE(std::string::npos, run.out.find("interface_version: " + std::to_string(kInterfaceVersion) + "\nsourcemod: " +
                                              (TestLine() == exthost::SourceModLine::k1_13 ? "1.13" : "1.10-1.12") +
                                              "\n"));
    EXPECT_NE(std::string::npos, run.out.find("tag: GETIP\n"));
    EXPECT_NE(std::string::npos, run.out.find("is_metamod_extension: false\nquery_running: true\n"));
    EXPECT_NE(std::string::npos, run.out.find("native: dozorir_kvo\nlibrary: kvo_dozorir\n"));
}

TEST_F(CommandTest, LooksUpAddressesRawAndInUtf8)
{
    CommandRun raw = RunExthost(m_dir, {kLibraryPath, m_smDir, "1.0.0.1", "36.2.3.4", "nonsense"});
    ASSERT_EQ(0, raw.status) << raw.err;
    // One line for each address, country and location with a tab between. "nonsense" has neither,
    // which leaves a bare tab, and the status is still 0: an address without an answer is no
    // failure.
    EXPECT_EQ(kChinaGbk + "\t" + kBeijingGbk + "\n" + kJapanGbk + "\t" + kTochigiGbk + "\n\t\n", raw.out);

    CommandRun utf8 = RunExthost(m_dir, {"--utf8", kLibraryPath, m_smDir, "1.0.0.1", "36.2.3.4"});
    ASSERT_EQ(0, utf8.status) << utf8.err;
    EXPECT_EQ("中国\t北京\n日本\t栃木\n", utf8.out);
}

TEST_F(CommandTest, ReadsStandardInputAndHonoursBufferSizes)
{
    // The input mixes a CRLF ending, a plain one, an empty line and a last line without an ending;
    // each of the four must give a line of output.
    CommandRun run = RunExthost(m_dir, {"--utf8", "--country-size", "5", "--location-size", "0", kLibraryPath, m_smDir},
                         "1.0.0.1\r\n8.8.8.8\n\n255.255.255.255");
    ASSERT_EQ(0, run.status) << run.err;
    // In UTF-8 中国 takes 6 bytes, 3 a character, so a size of 5 leaves 中 alone and no half
    // character after it; the 4 bytes of IANA fit whole. A location size of 0 leaves that column
    // empty.
    EXPECT_EQ("中\t\n美\t\n\t\nIANA\t\n", run.out);
}

TEST_F(CommandTest, RefusedLoadPrintsTheExtensionsTextAndFails)
{
    std::string strMissing = m_dir.file("no-sourcemod");
    CommandRun run = RunExthost(m_dir, {kLibraryPath, strMissing, "1.0.0.1"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    // Compared whole, so exthost may add no words of its own to the extension's text.
    EXPECT_EQ(NotFoundText(HostPath(DatabasePath(strMissing))), run.err);

    CommandRun info = RunExthost(m_dir, {"--info", kLibraryPath, strMissing});
    EXPECT_EQ(1, info.status);
    EXPECT_EQ(NotFoundText(HostPath(DatabasePath(strMissing))), info.err);

    // The database file stands in the library's place: it exists but is no library, so the load
    // fails before the extension can say anything.
    CommandRun notLibrary = RunExthost(m_dir, {DatabasePath(m_smDir), m_smDir, "1.0.0.1"});
    EXPECT_EQ(1, notLibrary.status);
    EXPECT_NE(std::string::npos, notLibrary.err.find("cannot load")) << notLibrary.err;
}

// The other line's library under the same file name: the host's own words,
// then which line the library needs.
TEST_F(CommandTest, TheOtherLinesLibraryIsRefusedWithTheLineItNeeds)
{
    const bool b113 = TestLine() == exthost::SourceModLine::k1_13;
    const std::string strOther = LineLibrary(b113 ? exthost::SourceModLine::k1_12 : exthost::SourceModLine::k1_13);
    // A 1.13 host takes interface version 9 and calls the older library too old; a host of the
    // earlier lines stops at 8 and calls 9 too new.
    const std::string strRefusal =
        b113 ? "Extension version is too old to load (" +
                   std::to_string(LineInterfaceVersion(exthost::SourceModLine::k1_12)) + ", max is 9)\n"
             : "Extension version is too new to load (9, max is 8)\n";
    const std::string strHint = b113 ? "SourceMod 1.10-1.12: play that line with --sourcemod 1.12\n"
                                     : "SourceMod 1.13: play that line with --sourcemod 1.13\n";
    // The refusal must read the same in each mode, with nothing on standard output before it.
    const std::vector<std::string> kRuns[] = {
        {"--info", strOther, m_smDir},
        {"--utf8", strOther, m_smDir, "1.0.0.1"},
        {"--console", strOther, m_smDir, "sm kvo"},
    };
    for (const std::vector<std::string> &args : kRuns) {
        CommandRun run = RunExthost(m_dir, args);
        EXPECT_EQ(1, run.status) << args[0];
        EXPECT_EQ("", run.out) << args[0];
        EXPECT_EQ(strRefusal + "exthost: " + strOther + " is built for " + strHint, run.err) << args[0];
    }
}

// The console through the program, which on Windows lays out and calls the
// root console as a server built with Microsoft's compiler does.
TEST_F(CommandTest, ConsoleLinesReachTheRootConsole)
{
    CommandRun native = RunExthost(m_dir, {"--utf8", kLibraryPath, m_smDir, "8.8.8.8"});
    ASSERT_EQ(0, native.status) << native.err;
    const std::string country = native.out.substr(0, native.out.find('\t'));
    // Leaves out the tab and the line's end, hence the 2. With "AB\tCDE\n", 8 bytes less one for
    // the country's end is where care is needed: the country is 2 bytes, the location starts at 3
    // and is 7 - 2 - 2 = 3 bytes long.
    const std::string location = native.out.substr(country.size() + 1, native.out.size() - country.size() - 2);

    CommandRun run = RunExthost(m_dir, {"--console", kLibraryPath, m_smDir, "sm", "sm kvo", "sm kvo 8.8.8.8:27015"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos,
              run.out.find("\n    kvo              - IP location database: its state, or the answer for an address\n"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\ndozorir_kvo ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\n  answers:   from the file\n")) << run.out;
    const std::string answer = "8.8.8.8: in 8.8.8.0 - 8.8.8.255\n  country:   " + country + "\n  location:  " + location + "\n";
    // A shorter output would make the subtraction below wrap around and substr throw, so the test
    // stops here instead.
    ASSERT_GE(run.out.size(), answer.size());
    EXPECT_EQ(answer, run.out.substr(run.out.size() - answer.size()));

    // Lines from standard input; a line that is not an sm command fails.
    CommandRun notSm = RunExthost(m_dir, {"--console", kLibraryPath, m_smDir}, "sm kvo 1.0.0.1\nstatus\n");
    EXPECT_EQ(1, notSm.status);
    EXPECT_NE(std::string::npos, notSm.out.find("1.0.0.1: in 1.0.0.0 - 1.0.0.255\n")) << notSm.out;
    EXPECT_NE(std::string::npos, notSm.out.find("\"status\" is not a root console command")) << notSm.out;

    // A host without the root console: the extension loads without it.
    CommandRun without = RunExthost(m_dir, {"--console", "--no-root-console", kLibraryPath, m_smDir, "sm kvo"});
    EXPECT_EQ(0, without.status) << without.err;
    EXPECT_EQ("", without.err);
    EXPECT_EQ(std::string::npos, without.out.find("kvo")) << without.out;
    // With no kvo entry the typed line names nothing the host knows, which it answers with its
    // menu and not with an error.
    EXPECT_NE(std::string::npos, without.out.find("SourceMod Menu:\n")) << without.out;
}

TEST_F(CommandTest, BadArgumentsPrintUsage)
{
    // Among these, "--location-size" without a number takes the library path as its value, 2000000
    // is over the size allowed, and "--info" takes no addresses.
    const std::vector<std::string> kBad[] = {
        {},
        {kLibraryPath},
        {"--country-size", "x", kLibraryPath, m_smDir},
        {"--location-size", kLibraryPath, m_smDir},
        {"--country-size", "2000000", kLibraryPath, m_smDir},
        {"--bogus", kLibraryPath, m_smDir},
        {"--info", kLibraryPath, m_smDir, "1.0.0.1"},
        {"--console", "--utf8", kLibraryPath, m_smDir},
        {"--sourcemod", "1.14", kLibraryPath, m_smDir},
        {kLibraryPath, m_smDir, "--sourcemod"},
    };
    for (const std::vector<std::string> &args : kBad) {
        CommandRun run = RunExthost(m_dir, args);
        EXPECT_EQ(2, run.status) << args.size();
        EXPECT_NE(std::string::npos, run.err.find("usage: exthost")) << run.err;
        EXPECT_EQ("", run.out);
    }
    // Asked for, the usage goes to standard output with status 0, the reverse of the runs above.
    CommandRun help = RunExthost(m_dir, {"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("usage: exthost"));
}

}  // namespace
