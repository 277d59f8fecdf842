// Loads whose database path holds something other than a good file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "host_fixture.h"

#ifndef _WIN32
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace host_test;

// The load checks nothing beyond the open: an empty file is accepted, and
// no lookup finds anything in it.
TEST(LoadEdgeTest, EmptyDatabaseLoadsAndFindsNothing)
{
    kvo_test::TempDir dir;
    std::string strSmDir = dir.file("sourcemod");
    MakeDatabaseDir(strSmDir);
    kvo_test::WriteFile(DatabasePath(strSmDir), std::string());
    TestHost host(strSmDir);
    ASSERT_TRUE(OpenAndLoad(host));
    EXPECT_EQ(std::vector<std::string>{"kvo_dozorir"}, host.Libraries());
    ExpectOnlyEmptyLookups(host);
}

// The C library of Linux opens a directory for reading and fails only its
// reads, so there the load is accepted and every lookup reads nothing;
// Windows refuses the open, and the refusal says it is a directory rather
// than Windows' own "access denied".
TEST(LoadEdgeTest, DirectoryAtTheDatabasePath)
{
    kvo_test::TempDir dir;
    std::string strSmDir = dir.file("sourcemod");
    std::filesystem::create_directories(DatabasePath(strSmDir));
    TestHost host(strSmDir);
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    std::string strError;
#if defined(_WIN32)
    EXPECT_FALSE(host.Load(&strError, false));
    EXPECT_EQ(CannotOpenText(HostPath(DatabasePath(strSmDir)), strerror(EISDIR)), strError);
#else
    ASSERT_TRUE(host.Load(&strError, false)) << strError;
    ExpectOnlyEmptyLookups(host);
#endif
}

TEST(LoadEdgeTest, SourcemodDirLongerThanThePathBuffer)
{
    kvo_test::TempDir dir;
    std::string strSmDir = dir.file(std::string(kPathBuffer + 100, 'd'));
    std::string strCut = HostPath(DatabasePath(strSmDir)).substr(0, kPathBuffer - 1);
#if defined(_WIN32)
    // Cut to 259 characters, the path names nothing that exists.
    const std::string strRefusal = NotFoundText(strCut);
#else
    // Cut to 4095 characters, the path still has a name longer than a file
    // system allows, and the system says so.
    const std::string strRefusal = CannotOpenText(strCut, "File name too long");
#endif

    TestHost host(strSmDir);
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    std::vector<char> error(2 * kPathBuffer + 16, 'X');
    EXPECT_FALSE(host.Load(error.data(), error.size(), false));
    EXPECT_EQ(strCut, host.log().LastPath());
    EXPECT_EQ(strRefusal, std::string(error.begin(), std::find(error.begin(), error.end(), '\0')));
    EXPECT_TRUE(host.Natives().empty());

    // The host's usual buffer: the message is cut, still terminated.
    TestHost usual(strSmDir);
    ASSERT_TRUE(usual.Open(kLibraryPath, nullptr));
    std::string strError;
    EXPECT_FALSE(usual.Load(&strError, false));
    EXPECT_EQ(strRefusal.substr(0, 255), strError);
}

#ifndef _WIN32
// Runs in a child process that, when it runs as root, first becomes an
// unprivileged user, since root reads any file. Gives the load's answer
// and its text through a pipe: "1" or "0" and the error text.
std::string LoadAsUnprivilegedUser(const std::string &libraryPath, const std::string &sourcemodDir, bool *dropped)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(3);
        }
        std::string strReport;
        {
            TestHost host(sourcemodDir);
            std::string strError;
            if (!host.Open(libraryPath, &strError)) {
                strReport = "open failed: " + strError;
            } else {
                strReport = (host.Load(&strError, false) ? "1" : "0") + strError;
            }
        }
        ssize_t nWritten = write(fds[1], strReport.data(), strReport.size());
        _exit(nWritten == static_cast<ssize_t>(strReport.size()) ? 0 : 4);
    }
    close(fds[1]);
    std::string strReport;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) {
        strReport.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    *dropped = !(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 3);
    return strReport;
}

TEST(LoadEdgeTest, UnreadableDatabaseIsRefused)
{
    kvo_test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // the child may be another user
    std::string strSmDir = MakeSourcemodDir(dir);
    std::filesystem::permissions(DatabasePath(strSmDir), std::filesystem::perms::none);
    // The build tree may sit where the other user cannot enter (a private
    // clone, /root): that user loads a copy kept beside the database.
    std::string strLibrary = dir.file("extension.so");
    std::filesystem::copy_file(kLibraryPath, strLibrary);
    std::filesystem::permissions(strLibrary, std::filesystem::perms::all);

    bool bDropped = false;
    std::string strReport = LoadAsUnprivilegedUser(strLibrary, strSmDir, &bDropped);
    if (!bDropped) {
        GTEST_SKIP() << "cannot become an unprivileged user to test an unreadable file";
    }
    EXPECT_EQ("0" + CannotOpenText(DatabasePath(strSmDir), "Permission denied"), strReport);
}
#endif

// Only a file that is not there is "not found"; any other failure to open
// names the system's reason.
TEST(LoadEdgeTest, RefusalTellsAMissingFileFromOneThatCannotBeOpened)
{
    kvo_test::TempDir dir;
    struct Case {
        const char *what;
        std::string sourcemodDir;
        bool notFound;
        const char *reason;
    };
    std::vector<Case> cases;

    std::string strNoFile = dir.file("no-file");
    MakeDatabaseDir(strNoFile);
    cases.push_back({"no file in the directory", strNoFile, true, ""});

    std::string strNoConfigs = dir.file("no-configs");
    std::filesystem::create_directories(strNoConfigs);
    cases.push_back({"no configs directory", strNoConfigs, true, ""});
#ifndef _WIN32
    // A file where the database's directory should be: what is in the way
    // is there, and an admin looking for a missing file would not find it.
    std::string strFileInTheWay = dir.file("file-in-the-way");
    std::filesystem::create_directories(strFileInTheWay + "/configs");
    kvo_test::WriteFile(strFileInTheWay + "/configs/kvo_ipdata", std::string("not a directory"));
    cases.push_back({"a file in place of its directory", strFileInTheWay, false, "Not a directory"});
#endif

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host(c.sourcemodDir);
        ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
        std::string strError;
        EXPECT_FALSE(host.Load(&strError, false));
        const std::string strFull = HostPath(DatabasePath(c.sourcemodDir));
        EXPECT_EQ(c.notFound ? NotFoundText(strFull) : CannotOpenText(strFull, c.reason), strError);
        EXPECT_TRUE(host.Natives().empty());
        EXPECT_EQ(2u, host.log().Texts().size());  // RequestInterface, BuildPath: nothing more
    }
}

}  // namespace
