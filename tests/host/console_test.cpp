// The root console: the stand-in host's `sm` menu held to the server's
// behaviour, and the extension's `sm kvo` on it: its entry, its status of a
// sound file, its answer for an address, and its removal at unload. The
// status in the other states is tested where each state is made
// (damaged_load_test, changed_database_test, failed_read_test).

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "kvo_version.h"

namespace {

using namespace host_test;

// A handler that keeps what the host handed it.
class KeptCommand : public SourceMod::IRootConsoleCommand {
public:
    // Copies the texts into strings, so that a test can read them after the call has returned.
    // Each call replaces what the one before left; only calls adds up.
    void OnRootConsoleCommand(const char *cmdname, const SourceMod::ICommandArgs *args) override
    {
        name = cmdname;
        words.clear();
        for (int i = 0; i < args->ArgC(); ++i) {
            words.push_back(args->Arg(i));
        }
        // Asks for one word past the last. The host must hand back an empty text there and not
        // null, as assigning a null pointer to a std::string is undefined.
        beyond = args->Arg(args->ArgC());
        rest = args->ArgS();
        ++calls;
    }

    std::string name;
    std::vector<std::string> words;
    std::string beyond;
    std::string rest;
    int calls = 0;
};

// Puts the two heading lines before the entries and keeps the entries in the order given; nothing
// is sorted here, so the caller must pass them in name order.
std::vector<std::string> MenuWith(const std::vector<std::string> &entries)
{
    std::vector<std::string> lines = {"SourceMod Menu:", "Usage: sm <command> [arguments]"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    return lines;
}

// SourceMod's own entries as this host describes them, in name order.
const std::vector<std::string> kOwnBefore = {
    "    cmds             - List console commands",
    "    config           - Set core configuration options",
    "    credits          - Display credits listing",
    "    cvars            - View convars created by a plugin",
    "    exts             - Manage extensions",
};
// The entries whose names sort after "kvo". Keeping them apart from kOwnBefore lets Menu put the
// extension's entry between the two without sorting.
const std::vector<std::string> kOwnAfter = {
    "    plugins          - Manage plugins",
    "    prof             - Profiling",
    "    version          - Display version information",
};
// Four spaces, the name filled up to 16 columns, a space, a dash and the text.
const std::string kKvoEntry = "    kvo              - IP location database: its state, or the answer for an address";

// The whole menu as the console prints it. The host also prints it for a name it does not know, so
// Menu(false) after "sm kvo" shows that the command is not there.
std::vector<std::string> Menu(bool bWithKvo)
{
    std::vector<std::string> entries = kOwnBefore;
    if (bWithKvo) {
        entries.push_back(kKvoEntry);
    }
    entries.insert(entries.end(), kOwnAfter.begin(), kOwnAfter.end());
    return MenuWith(entries);
}

TEST(RootConsoleHostTest, SplitsALineAsTheEngineDoes)
{
    struct Case {
        std::string line;
        std::vector<std::string> words;
        std::string rest;  // ArgS
    };
    const Case cases[] = {
        {"sm kvo 8.8.8.8", {"sm", "kvo", "8.8.8.8"}, "kvo 8.8.8.8"},
        {"sm kvo 1.2.3.4:27015", {"sm", "kvo", "1.2.3.4", ":", "27015"}, "kvo 1.2.3.4:27015"},
        {"sm \"kvo\" \"a b\" \"\"", {"sm", "kvo", "a b", ""}, "\"kvo\" \"a b\" \"\""},
        {"  sm\tkvo x{y}(z)'w'  ", {"sm", "kvo", "x", "{", "y", "}", "(", "z", ")", "'", "w", "'"},
         "kvo x{y}(z)'w'  "},
        {"sm kvo \"unclosed text", {"sm", "kvo", "unclosed text"}, "kvo \"unclosed text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        kvo_test::TempDir dir;
        // A new host for each case, so that the name is free and the count starts at zero. No
        // extension is loaded, so the sourcemod directory need not exist.
        TestHost host(dir.file("sourcemod"));
        KeptCommand command;
        ASSERT_TRUE(host.rootConsole().AddRootConsoleCommand3("kvo", "text", &command));
        host.Console(c.line);
        ASSERT_EQ(1, command.calls);
        EXPECT_EQ("kvo", command.name);
        EXPECT_EQ(c.words, command.words);
        EXPECT_EQ("", command.beyond);
        EXPECT_EQ(c.rest, command.rest);
    }

    // At most 64 words reach the handler.
    kvo_test::TempDir dir;
    TestHost host(dir.file("sourcemod"));
    KeptCommand command;
    ASSERT_TRUE(host.rootConsole().AddRootConsoleCommand3("kvo", "text", &command));
    std::string line = "sm kvo";
    // With "sm" and "kvo" the line has 72 words; the handler is still called, without the last 8.
    for (int i = 0; i < 70; ++i) {
        line += " w";
    }
    host.Console(line);
    EXPECT_EQ(64u, command.words.size());
}

TEST(RootConsoleHostTest, MenuListsEntriesByNameAndRunsEachCommandOfALine)
{
    kvo_test::TempDir dir;
    TestHost host(dir.file("sourcemod"));
    EXPECT_EQ(Menu(false), host.Console("sm"));
    EXPECT_EQ(Menu(false), host.Console("sm nothing-by-that-name"));

    KeptCommand command;
    exthost::RootConsole &console = host.rootConsole();
    // The first two add calls refuse everyone on a real server; only the
    // third adds, and not over a name already taken.
    EXPECT_FALSE(console.AddRootConsoleCommand3("exts", "mine", &command));
    EXPECT_TRUE(console.AddRootConsoleCommand3("kvo", "IP location database: its state, or the answer for an address",
                                               &command));
    EXPECT_FALSE(console.AddRootConsoleCommand3("kvo", "again", &command));
    // The add succeeds, but 16 characters are one more than the menu draws, so the menu below
    // shows kvo and not this entry.
    EXPECT_TRUE(console.AddRootConsoleCommand3("sixteen-letters!", "not drawn", &command));
    EXPECT_EQ(Menu(true), host.Console("sm"));
    // Names are matched as typed.
    EXPECT_EQ(Menu(true), host.Console("sm KVO"));
    // Neither the bare "sm" nor the differently cased name may have reached the handler.
    EXPECT_EQ(0, command.calls);

    // ';' outside quotes ends a command; inside them it is text.
    host.Console("sm kvo first; sm kvo \"a;b\"");
    // The one line ran the handler twice, and the words kept are those of the second command, its
    // semicolon still inside the word.
    EXPECT_EQ(2, command.calls);
    EXPECT_EQ((std::vector<std::string>{"sm", "kvo", "a;b"}), command.words);

    EXPECT_TRUE(console.RemoveRootConsoleCommand("kvo", &command));
    // The entry that was never drawn has to be removed as well before the host has no extension's
    // entry left to name.
    EXPECT_TRUE(console.RemoveRootConsoleCommand("sixteen-letters!", &command));
    EXPECT_EQ(nullptr, console.ExtensionEntry());
    EXPECT_EQ(Menu(false), host.Console("sm kvo"));
}

TEST(RootConsoleHostTest, PrintsOneLineOfAtMost510BytesAndDrawsOptionsInColumns)
{
    kvo_test::TempDir dir;
    TestHost host(dir.file("sourcemod"));
    SourceMod::IRootConsole &console = host.rootConsole();
    console.ConsolePrint("%s %d", "line", 7);
    console.ConsolePrint("%s", std::string(600, 'x').c_str());
    // The description has a limit of its own: 300 characters are cut to 254, which with the 23
    // before them makes a line of 277, well short of the 510 a line may have.
    console.DrawGenericOption("name", std::string(300, 'd').c_str());
    console.DrawGenericOption("fifteen-letters", "drawn");
    // One character too long for its column, the option prints nothing at all, not even a
    // shortened line, so four lines are expected from five calls.
    console.DrawGenericOption("sixteen-letters!", "not drawn");
    const std::vector<std::string> expected = {
        "line 7",
        std::string(510, 'x'),
        "    name             - " + std::string(254, 'd'),
        "    fifteen-letters  - drawn",
    };
    EXPECT_EQ(expected, host.log().Console());
}

TEST(RootConsoleHostTest, IsGivenByNameUpToVersion3)
{
    kvo_test::TempDir dir;
    TestHost host(dir.file("sourcemod"));
    // The host offers version 3: a request for that or an older one is met, a newer one is refused
    // and leaves the pointer null.
    for (unsigned int version : {1u, 3u, 4u}) {
        SourceMod::SMInterface *iface = nullptr;
        EXPECT_EQ(version <= 3, host.shareSys().RequestInterface("IRootConsole", version, nullptr, &iface)) << version;
        EXPECT_EQ(version <= 3 ? &host.rootConsole() : nullptr, iface) << version;
    }
    host.WithoutRootConsole();
    SourceMod::SMInterface *iface = nullptr;
    EXPECT_FALSE(host.shareSys().RequestInterface("IRootConsole", 3, nullptr, &iface));
}

class ConsoleCommandTest : public LoadedNativeTest {
protected:
    std::string Db() const { return DatabasePath(m_dir.file("sourcemod")); }
};

TEST_F(ConsoleCommandTest, StatusOfASoundFile)
{
    EXPECT_EQ(Menu(true), m_host->Console("sm"));
    // Two lookups for the status to count. The second text is no address, yet it counts among the
    // lookups below, and not as a failed read.
    Lookup(m_native, "1.0.0.1", 64, 64, true);
    Lookup(m_native, "not an address", 64, 64, false);

    const std::vector<std::string> lines = m_host->Console("sm kvo");
    // A title, seven fields and a closing hint. The test stops here on another count, because
    // lines[0] and lines[8] are read below.
    ASSERT_EQ(9u, lines.size());
    // The library runs inside the test's own process, so the test's pointer size is the library's
    // too.
    const char *const kBits = sizeof(void *) == 8 ? "64-bit" : "32-bit";
    // The line, as an admin compares it with `sm version`.
    const std::string strLine = TestLine() == exthost::SourceModLine::k1_13 ? "1.13" : "1.10-1.12";
#if defined(_WIN32)
    EXPECT_EQ(std::string("dozorir_kvo ") + KVO_VERSION + ", " + kBits + " Windows build for SourceMod " + strLine,
              lines[0]);
#else
    EXPECT_EQ(std::string("dozorir_kvo ") + KVO_VERSION + ", " + kBits + " Linux build for SourceMod " + strLine,
              lines[0]);
#endif
    EXPECT_EQ(HostPath(Db()), StatusField(lines, "database"));
    EXPECT_EQ("from the file", StatusField(lines, "answers"));
    EXPECT_EQ("7, edition \"" + kSampleEditionUtf8 + "\"", StatusField(lines, "records"));
    // The time cannot be known beforehand, so only its form is checked. The single digit allows an
    // age of 0 to 9 seconds, so the status must be read within 10 seconds of the load.
    EXPECT_TRUE(std::regex_match(StatusField(lines, "opened"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(\d s ago\), at load)")))
        << StatusField(lines, "opened");
    EXPECT_EQ("none since load", StatusField(lines, "refused"));
    EXPECT_EQ("available", StatusField(lines, "utf-8"));
    EXPECT_EQ("2 since load, 0 with failed reads", StatusField(lines, "lookups"));
    EXPECT_EQ("  For a check of every record, run outside the server: ipdb verify \"" + HostPath(Db()) + "\"",
              lines[8]);
    // The status reads what a lookup reads, and tells no log of it.
    EXPECT_TRUE(m_host->log().ErrorLog().empty());
    EXPECT_TRUE(m_host->log().MessageLog().empty());
}

TEST_F(ConsoleCommandTest, AddressAnswersAsTheNativeWithItsRange)
{
    struct Case {
        const char *typed;
        const char *address;  // as the native is given it
        const char *first;    // the answer's first line
    };
    const Case cases[] = {
        {"0.0.0.0", "0.0.0.0", "0.0.0.0: in 0.0.0.0 - 0.255.255.255"},
        {"1.0.0.1", "1.0.0.1", "1.0.0.1: in 1.0.0.0 - 1.0.0.255"},
        {"1.0.1.9", "1.0.1.9", "1.0.1.9: in 1.0.1.0 - 1.0.1.255"},  // an empty location
        {"36.2.3.4:27015", "36.2.3.4", "36.2.3.4: in 36.2.0.0 - 36.2.255.255"},
        {"8.8.8.8", "8.8.8.8", "8.8.8.8: in 8.8.8.0 - 8.8.8.255"},
        {"255.255.255.255", "255.255.255.255", "255.255.255.255: in 224.0.0.0 - 255.255.255.255"},
        // The reader's own reading of a text that is no plain address.
        {"1.0.0.257", "1.0.0.257", "1.0.0.257 (read as 1.0.1.1): in 1.0.1.0 - 1.0.1.255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The expected texts come from the native itself, so the command is held to what a plugin
        // would get and not to a second copy of the sample.
        const LookupResult native = Lookup(m_native, c.address, 256, 256, true);
        // An empty location still has its line, which ends after the label and its two spaces.
        const std::vector<std::string> expected = {
            c.first,
            "  country:   " + native.country,
            "  location:  " + native.location,
        };
        EXPECT_EQ(expected, m_host->Console(std::string("sm kvo ") + c.typed));
    }

    // Addresses that are none, and words that are not addresses at all.
    // Each refusal says why, with the rule the native reads texts by.
    const char rule[] = "an address is at least 7 characters of digits and dots, no two dots side by side, such as "
                        "192.168.0.1";
    EXPECT_EQ(std::vector<std::string>{std::string("1.2.3: no answer: not an address: it has fewer than 7 characters; ") +
                                       rule},
              m_host->Console("sm kvo 1.2.3"));
    // At 8 characters this text is long enough, so the refusal has to name the dots and not the
    // length.
    EXPECT_EQ(std::vector<std::string>{std::string("1..2.3.4: no answer: not an address: it has two dots side by side; ") +
                                       rule},
              m_host->Console("sm kvo 1..2.3.4"));
    const std::vector<std::string> usage = {
        "Usage: sm kvo              what the database answers from, and its state",
        "       sm kvo <address>    the answer for a dotted address, as 8.8.8.8 or 8.8.8.8:27015",
    };
    // Each of these fails by its form, before any address is judged: a plain word, a second
    // address, a port that is no number, and a colon with no port after it. They get the usage and
    // not a refusal.
    for (const char *typed : {"sm kvo help", "sm kvo 8.8.8.8 8.8.4.4", "sm kvo 8.8.8.8:port", "sm kvo 8.8.8.8:"}) {
        EXPECT_EQ(usage, m_host->Console(typed)) << typed;
    }
}

TEST(ConsoleLoadTest, NoRootConsoleLoadsAsBeforeWithoutTheCommand)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    // Has to come before the load, since that is when the extension asks for the root console.
    host.WithoutRootConsole();
    ASSERT_TRUE(OpenAndLoad(host));
    // The refused request is the last call of the load. With no console given, no command is
    // added, and no error is logged either.
    std::vector<std::string> expected = LoadCalls();
    expected.push_back("IShareSys::RequestInterface(IRootConsole, 3)");
    EXPECT_EQ(expected, host.log().Texts());
    EXPECT_TRUE(host.log().ErrorLog().empty());
    EXPECT_EQ(nullptr, host.rootConsole().ExtensionEntry());
    EXPECT_EQ(kBeijingGbk, Lookup(host.shareSys().FindNative("dozorir_kvo"), "1.0.0.1", 64, 64, false).location);
    host.Unload();
    EXPECT_EQ(expected, host.log().Texts());  // nothing to remove
}

TEST(ConsoleLoadTest, TakenNameIsLoggedAndTheLoadGoesOn)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    KeptCommand other;
    // Takes the name before the extension loads, so the extension's own add is refused.
    ASSERT_TRUE(host.rootConsole().AddRootConsoleCommand3("kvo", "another extension's", &other));
    ASSERT_TRUE(OpenAndLoad(host));
    EXPECT_EQ(std::vector<std::string>{"[GETIP] the root console command \"sm kvo\" is taken by another extension; "
                                       "the database's state cannot be shown there. Lookups are unaffected."},
              host.log().ErrorLog());
    host.Unload();
    // The other extension's entry is not ours to remove.
    EXPECT_EQ(std::string("kvo"), host.rootConsole().ExtensionEntry());
    // Removing it with the other handler succeeds, which shows that the entry was still that
    // handler's after the unload.
    EXPECT_TRUE(host.rootConsole().RemoveRootConsoleCommand("kvo", &other));
}

TEST(ConsoleLoadTest, UnloadRemovesTheCommandBeforeTheLibraryGoes)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    ASSERT_TRUE(OpenAndLoad(host));
    EXPECT_EQ(std::string("kvo"), host.rootConsole().ExtensionEntry());
    host.Unload();
    // The removal must be the last call the host sees. An entry left behind would point to a
    // handler in a library that is gone, and the next "sm kvo" would call into it.
    EXPECT_EQ("IRootConsole::RemoveRootConsoleCommand(kvo)", host.log().Texts().back());
    EXPECT_EQ(nullptr, host.rootConsole().ExtensionEntry());
    // `sm kvo` no longer reaches the library.
    EXPECT_EQ(Menu(false), host.Console("sm kvo"));
}

}  // namespace
