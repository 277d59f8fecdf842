// What the extension object answers the host, and what unloading does.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "host_fixture.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace {

using namespace host_test;

// Checks only the shape of the date: a known month, a day padded with a space or a digit, and four
// year digits. It doesn't check ranges, so "Aug 99 0000" passes.
bool IsBuildDate(const std::string &date)
{
    // As the compiler's date macro writes it: "Aug 29 2015", "Aug  9 2015".
    static const char *const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The length test comes first, so that every index used below, up to 10, is inside the text.
    if (date.size() != 11 || date[3] != ' ' || date[6] != ' ') {
        return false;
    }
    bool bMonth = false;
    // Steps by whole names, so "Aug" matches at i = 21 while letters that straddle two months,
    // such as "anF", match nowhere.
    for (size_t i = 0; i < 36; i += 3) {
        bMonth = bMonth || date.compare(0, 3, kMonths + i, 3) == 0;
    }
    // The cast matters: isdigit is undefined for a negative char other than EOF, which a byte
    // above 127 can be where char is signed.
    auto digit = [&](size_t i) { return isdigit(static_cast<unsigned char>(date[i])) != 0; };
    return bMonth && (date[4] == ' ' || digit(4)) && digit(5) && digit(7) && digit(8) && digit(9) && digit(10);
}

// True only when something follows the prefix: "http" alone does not start with "http" here. A
// name that ends right after its fixed part therefore fails the tests below.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ObjectTest, EntryPointGivesTheSameObjectBeforeAndAfterLoad)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
    SourceMod::IExtensionInterface *api = host.Object();
    ASSERT_NE(nullptr, api);
    // Asked twice before the load and once after it, so an entry point that made a new object per
    // call, or swapped it at load, would show.
    EXPECT_EQ(api, host.EntryPoint()());
    EXPECT_EQ(api, host.EntryPoint()());
    ASSERT_TRUE(host.Load(nullptr, false));
    EXPECT_EQ(api, host.EntryPoint()());
}

TEST(ObjectTest, AnswersAndMetadata)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    ASSERT_TRUE(OpenAndLoad(host));
    SourceMod::IExtensionInterface *api = host.Object();

    EXPECT_EQ(kInterfaceVersion, api->GetExtensionVersion());
    EXPECT_FALSE(api->IsMetamodExtension());
    EXPECT_FALSE(api->QueryInterfaceDrop(&host.core()));

    char szRunning[16];
    // The fill shows that QueryRunning answers true without writing to the buffer, not even a
    // terminator. With no terminator there, the comparison has to give the length itself.
    memset(szRunning, 'Q', sizeof(szRunning));
    EXPECT_TRUE(api->QueryRunning(szRunning, sizeof(szRunning)));
    EXPECT_EQ(std::string(16, 'Q'), std::string(szRunning, sizeof(szRunning)));

    EXPECT_STREQ("GETIP", api->GetExtensionTag());
    EXPECT_TRUE(StartsWith(api->GetExtensionURL(), "http")) << api->GetExtensionURL();
    EXPECT_TRUE(IsBuildDate(api->GetExtensionDateString())) << api->GetExtensionDateString();
#if defined(_WIN32)
    EXPECT_TRUE(StartsWith(api->GetExtensionName(), "kvo_IP_Ext_Windows ")) << api->GetExtensionName();
    EXPECT_STREQ("1.1", api->GetExtensionVerString());
    EXPECT_STREQ("kvo_IP_Ext_Windows Version", api->GetExtensionDescription());
#else
    EXPECT_TRUE(StartsWith(api->GetExtensionName(), "kvo_IP_Ext For Linux By ")) << api->GetExtensionName();
    EXPECT_TRUE(StartsWith(api->GetExtensionAuthor(), "For Linux By ")) << api->GetExtensionAuthor();
    EXPECT_STREQ("1.0", api->GetExtensionVerString());
    EXPECT_STREQ("kvoip", api->GetExtensionDescription());
#endif
}

// The pause, all-loaded, interface-drop, map and unload notifications, in
// every slot of the interface, must leave the running extension as it was.
TEST(ObjectTest, NotificationsAndUnloadChangeNothing)
{
    kvo_test::TempDir dir;
    std::string strSmDir = MakeSourcemodDir(dir);
    TestHost host(strSmDir);
    ASSERT_TRUE(OpenAndLoad(host));
    SPVM_NATIVE_FUNC native = host.shareSys().FindNative("dozorir_kvo");
    ASSERT_NE(nullptr, native);
    LookupResult before = host_test::Lookup(native, "1.0.0.1", 64, 64, true);
    // Pins a real answer first; otherwise two empty lookups would compare equal at the end and
    // prove nothing.
    ASSERT_EQ("中国", before.country);

    // Counted after the load and the first lookup, so the difference at the end belongs to the
    // notifications, the unload and the second lookup.
    const size_t nLoadCalls = host.log().Calls().size();
    SourceMod::IExtensionInterface *api = host.Object();
    api->OnExtensionsAllLoaded();
    api->OnExtensionPauseChange(true);
    api->OnExtensionPauseChange(false);
    api->NotifyInterfaceDrop(&host.core());
    api->OnCoreMapStart(nullptr, 0, 0);
    api->OnDependenciesDropped();
#if !defined(_WIN32)
    api->OnCoreMapEnd();
#endif
    host.Unload();

    // The pointer found before the unload is still callable, because Unload leaves the library
    // mapped; only Close takes it away.
    LookupResult after = host_test::Lookup(native, "1.0.0.1", 64, 64, true);
    EXPECT_EQ(before.country, after.country);
    EXPECT_EQ(before.location, after.location);
    EXPECT_EQ(1u, host.Natives().size());
    // The notifications made no call into the host; the unload only took
    // its console command back.
    ASSERT_EQ(nLoadCalls + 1, host.log().Calls().size());
    EXPECT_EQ("IRootConsole::RemoveRootConsoleCommand(kvo)", host.log().Calls().back().text);
#ifndef _WIN32
    EXPECT_EQ(1, OpenDescriptorsOn(DatabasePath(strSmDir)));
#endif
}

#ifndef _WIN32
// Follows the count of open descriptors on the database through open, load, unload and close: 0,
// 1, 1, 0.
TEST(ObjectTest, UnloadingTheLibraryClosesTheDatabaseOnce)
{
    kvo_test::TempDir dir;
    std::string strSmDir = MakeSourcemodDir(dir);
    std::string strDb = DatabasePath(strSmDir);
    ASSERT_EQ(0, OpenDescriptorsOn(strDb));
    {
        TestHost host(strSmDir);
        ASSERT_TRUE(host.Open(kLibraryPath, nullptr));
        EXPECT_EQ(0, OpenDescriptorsOn(strDb));  // the library alone opens nothing
        ASSERT_TRUE(host.Load(nullptr, false));
        EXPECT_EQ(1, OpenDescriptorsOn(strDb));
        host.Unload();
        // Unload keeps the stream open, which is why lookups still answer after it.
        EXPECT_EQ(1, OpenDescriptorsOn(strDb));
        host.Close();
        EXPECT_EQ(0, OpenDescriptorsOn(strDb));
        // The close came from the library going away, not from elsewhere.
        void *still = dlopen(kLibraryPath, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(nullptr, still);
        // With RTLD_NOLOAD, dlopen gives a handle only if the library is still resident, and that
        // handle holds a reference. It is released so that a failure here does not keep the
        // library mapped for the second life.
        if (still != nullptr) {
            dlclose(still);
        }
    }
    // A second life of the library opens and closes its own stream.
    TestHost again(strSmDir);
    ASSERT_TRUE(OpenAndLoad(again));
    EXPECT_EQ(1, OpenDescriptorsOn(strDb));
    again.Close();
    EXPECT_EQ(0, OpenDescriptorsOn(strDb));
}
#endif

}  // namespace
