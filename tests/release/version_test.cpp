// The tools' --version, and the maker's texts that the extension shows the
// host: configured at build time, today's values by default.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Holds one finished run. Status stays -1 when no exit code could be had, so a test that expects 0
// fails instead of passing on a run that never took place.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any argument, so that spaces and characters such as $ in a path reach
// the program unchanged.
std::string Quote(const std::string &arg)
{
    std::string quoted = "'";
    for (char c : arg) {
        // Nothing can be escaped inside single quotes, so a quote in the text closes the word,
        // adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

ProgramRun RunProgram(const kvo_test::TempDir &dir, const std::string &program, const std::vector<std::string> &args)
{
    std::string command = Quote(program);
    for (const std::string &arg : args) {
        command += " " + Quote(arg);
    }
    // Each run overwrites the same two files in dir, so one directory serves several runs in turn,
    // but not two at once. With empty input a program that reads stdin meets end of file instead
    // of waiting.
    command += " </dev/null >" + Quote(dir.file("out")) + " 2>" + Quote(dir.file("err"));
    int raw = std::system(command.c_str());
    ProgramRun run;
    // The raw value is a wait status, not an exit code, and is decoded only after a normal exit. A
    // program the shell cannot find still counts as one, with status 127.
    if (raw != -1 && WIFEXITED(raw)) {
        run.status = WEXITSTATUS(raw);
    }
    run.out = kvo_test::ReadFile(dir.file("out"));
    run.err = kvo_test::ReadFile(dir.file("err"));
    return run;
}

// The value of a "key: value" line of exthost --info, or "<none>".
std::string InfoValue(const std::string &info, const std::string &key)
{
    const std::string prefix = key + ": ";
    for (size_t pos = 0; pos < info.size();) {
        size_t end = info.find('\n', pos);
        if (end == std::string::npos) {
            end = info.size();
        }
        // The match is tried only where a line starts, so a key inside another line's value is not
        // taken. For "version: 1.0" at pos 0, the prefix is 9 long and end is 12, which leaves the
        // 3 characters "1.0".
        if (info.compare(pos, prefix.size(), prefix) == 0) {
            return info.substr(pos + prefix.size(), end - pos - prefix.size());
        }
        // After a last line without a newline this is one past the size, which ends the loop.
        pos = end + 1;
    }
    return "<none>";
}

TEST(VersionTest, BothToolsPrintTheProjectVersion)
{
    kvo_test::TempDir dir;
    const struct {
        const char *program;
        const char *name;
    } kTools[] = {{KVO_IPDB_PATH, "ipdb"}, {KVO_EXTHOST_PATH, "exthost"}};
    for (const auto &tool : kTools) {
        SCOPED_TRACE(tool.name);
        ProgramRun run = RunProgram(dir, tool.program, {"--version"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(std::string(tool.name) + " " + KVO_PROJECT_VERSION + "\n", run.out);
        EXPECT_EQ("", run.err);
    }
}

TEST(MakerTextsTest, DefaultsAreTheMaintainersValues)
{
    EXPECT_STREQ("kvo-maintainers@example.org", KVO_CONTACT_DEFAULT);
    EXPECT_STREQ("forum.example.org", KVO_FORUM_HOST_DEFAULT);
    EXPECT_STREQ("example.org", KVO_DOMAIN_DEFAULT);
}

// exthost --info shows the built library's texts: the configured values in
// their fixed frames, and with the defaults the very texts shipped so far.
TEST(MakerTextsTest, InfoShowsTheConfiguredValuesInTheirFrames)
{
    kvo_test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "configs" / "kvo_ipdata");
    // The database is left empty, and the run below must still exit with 0.
    kvo_test::WriteFile(dir.file("configs/kvo_ipdata/qqwry.dat"), std::string());
    ProgramRun run = RunProgram(dir, KVO_EXTHOST_PATH, {"--info", KVO_EXTENSION_LIBRARY, dir.path().string()});
    ASSERT_EQ(0, run.status) << run.err;

    const std::string contact = KVO_CONTACT, forum = KVO_FORUM_HOST;
    EXPECT_EQ("kvo_IP_Ext For Linux By " + contact + " " + forum, InfoValue(run.out, "name"));
    EXPECT_EQ("For Linux By " + contact + " " + forum, InfoValue(run.out, "author"));
    EXPECT_EQ("https://" + forum + "/", InfoValue(run.out, "url"));
    EXPECT_EQ("1.0", InfoValue(run.out, "version"));
    EXPECT_EQ("kvoip", InfoValue(run.out, "description"));

    // The checks above build their expected texts from the same macros. These literals pin the
    // default wording itself, and apply only when neither value was configured differently.
    if (contact == KVO_CONTACT_DEFAULT && forum == KVO_FORUM_HOST_DEFAULT) {
        EXPECT_EQ("kvo_IP_Ext For Linux By kvo-maintainers@example.org forum.example.org", InfoValue(run.out, "name"));
        EXPECT_EQ("For Linux By kvo-maintainers@example.org forum.example.org", InfoValue(run.out, "author"));
        EXPECT_EQ("https://forum.example.org/", InfoValue(run.out, "url"));
    }
}

// The README shows an admin the line `sm exts list` gives for the library,
// SourceMod's "NAME (VERSION): DESCRIPTION" of the texts the library hands
// the host, which are fixed (with the default maker texts, as shipped).
TEST(MakerTextsTest, ReadmeShowsTheLineOfSmExtsList)
{
    if (std::string(KVO_CONTACT) != KVO_CONTACT_DEFAULT || std::string(KVO_FORUM_HOST) != KVO_FORUM_HOST_DEFAULT) {
        GTEST_SKIP() << "built with other maker texts than the README shows";
    }
    kvo_test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "configs" / "kvo_ipdata");
    kvo_test::WriteFile(dir.file("configs/kvo_ipdata/qqwry.dat"), std::string());
    ProgramRun run = RunProgram(dir, KVO_EXTHOST_PATH, {"--info", KVO_EXTENSION_LIBRARY, dir.path().string()});
    ASSERT_EQ(0, run.status) << run.err;
    const std::string line = InfoValue(run.out, "name") + " (" + InfoValue(run.out, "version") +
                             "): " + InfoValue(run.out, "description");
    const std::string readme = kvo_test::ReadFile(KVO_README_PATH);
    EXPECT_NE(readme.find("\n    [01] " + line + "\n"), std::string::npos) << line;
}

}  // namespace
