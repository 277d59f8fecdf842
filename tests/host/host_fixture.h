#ifndef KVO_TESTS_HOST_FIXTURE_H
#define KVO_TESTS_HOST_FIXTURE_H

// What the host tests share: the built library, a SourceMod directory with
// a small database, the texts of that database, and a count of the
// process's descriptors open on a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qqwry/builder.h"
#include "sm_platform.h"
#include "test_host.h"
#include "test_support.h"

namespace host_test {

// Each line's library, built from the same sources; the tests load the one
// of the line under test (TestLine()), and the other where a host must
// refuse it.
inline const char *LineLibrary(exthost::SourceModLine line)
{
    return line == exthost::SourceModLine::k1_13 ? KVO_EXTENSION_LIBRARY_1_13 : KVO_EXTENSION_LIBRARY;
}
inline const char *const kLibraryPath = LineLibrary(TestLine());
const char *const kDatabaseRelative = "configs/kvo_ipdata/qqwry.dat";

// The path buffer the extension builds the database path in.
const size_t kPathBuffer = PLATFORM_MAX_PATH;
// The interface version each line's library reports.
inline unsigned int LineInterfaceVersion(exthost::SourceModLine line)
{
#if defined(_WIN32)
    return line == exthost::SourceModLine::k1_13 ? 9 : 7;
#else
    return line == exthost::SourceModLine::k1_13 ? 9 : 8;
#endif
}
inline const unsigned int kInterfaceVersion = LineInterfaceVersion(TestLine());

// The database's texts, GBK as stored and as UTF-8.
const std::string kIanaGbk = "IANA";
const std::string kReservedGbk = "\xB1\xA3\xC1\xF4\xB5\xD8\xD6\xB7";    // 保留地址
const std::string kChinaGbk = "\xD6\xD0\xB9\xFA";                      // 中国
const std::string kBeijingGbk = "\xB1\xB1\xBE\xA9";                    // 北京
const std::string kUsaGbk = "\xC3\xC0\xB9\xFA";                        // 美国
const std::string kGoogleGbk = "\xB9\xC8\xB8\xE8";                     // 谷歌
const std::string kJapanGbk = "\xC8\xD5\xB1\xBE";                      // 日本
const std::string kTochigiGbk = "\x96\xD0\xC4\xBE";                    // 栃木: 栃 is outside GB2312
const std::string kBroadcastGbk = "\xB9\xE3\xB2\xA5\xB5\xD8\xD6\xB7";  // 广播地址

inline uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Every form of the format appears: texts in place, a shared country
// (redirect mode 2), a shared country and location pair (mode 1), an empty
// location, and a last record that reaches the top of the address space.
inline std::vector<qqwry::Record> SampleRecords()
{
    return {
        {Ip(0, 0, 0, 0), Ip(0, 255, 255, 255), kIanaGbk, kReservedGbk},
        {Ip(1, 0, 0, 0), Ip(1, 0, 0, 255), kChinaGbk, kBeijingGbk},
        {Ip(1, 0, 1, 0), Ip(1, 0, 1, 255), kChinaGbk, ""},
        {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), kUsaGbk, kGoogleGbk},
        {Ip(36, 2, 0, 0), Ip(36, 2, 255, 255), kJapanGbk, kTochigiGbk},
        {Ip(127, 0, 0, 0), Ip(127, 255, 255, 255), kIanaGbk, kReservedGbk},
        {Ip(224, 0, 0, 0), Ip(255, 255, 255, 255), kIanaGbk, kBroadcastGbk},
    };
}

inline std::string DatabasePath(const std::string &sourcemodDir)
{
    return sourcemodDir + "/" + kDatabaseRelative;
}

inline void MakeDatabaseDir(const std::string &sourcemodDir)
{
    std::filesystem::create_directories(std::filesystem::path(DatabasePath(sourcemodDir)).parent_path());
}

// A SourceMod directory inside dir holding the sample database.
inline std::string MakeSourcemodDir(const kvo_test::TempDir &dir)
{
    std::string strDir = dir.file("sourcemod");
    MakeDatabaseDir(strDir);
    std::string strError;
    EXPECT_TRUE(qqwry::WriteDatabaseFile(DatabasePath(strDir), SampleRecords(), &strError)) << strError;
    return strDir;
}

// A path as the host's BuildPath writes it: with the platform's separators.
inline std::string HostPath(std::string path)
{
#if defined(_WIN32)
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

inline std::string NotFoundText(const std::string &fullPath)
{
    return "not found \"" + fullPath + "\"\n";
}

// The refusal of a database that is there, or may be, but cannot be opened.
inline std::string CannotOpenText(const std::string &fullPath, const std::string &reason)
{
    return "cannot open \"" + fullPath + "\": " + reason + "\n";
}

// The calls a load of a sound database makes into the host before it asks
// for the root console, in order.
inline std::vector<std::string> LoadCalls()
{
    return {
        "IShareSys::RequestInterface(ISourceMod, 13)",
        "ISourceMod::BuildPath(Path_SM, configs/kvo_ipdata/qqwry.dat)",
        "IShareSys::AddNatives(dozorir_kvo)",
        "IShareSys::RegisterLibrary(kvo_dozorir)",
    };
}

// Opens the built library in host and loads it.
inline ::testing::AssertionResult OpenAndLoad(TestHost &host, bool late = false)
{
    std::string strError;
    if (!host.Open(kLibraryPath, &strError)) {
        return ::testing::AssertionFailure() << strError;
    }
    if (!host.Load(&strError, late)) {
        return ::testing::AssertionFailure() << "load refused: " << strError;
    }
    return ::testing::AssertionSuccess();
}

// Every lookup of a loaded extension answers 1 and two empty texts, in both
// modes, and writes nothing outside its buffers.
inline void ExpectOnlyEmptyLookups(TestHost &host)
{
    SPVM_NATIVE_FUNC native = host.shareSys().FindNative("dozorir_kvo");
    ASSERT_NE(nullptr, native);
    for (const char *ip : {"0.0.0.0", "1.0.0.1", "36.2.3.4", "255.255.255.255"}) {
        for (bool bUtf8 : {false, true}) {
            LookupResult lookup = host_test::Lookup(native, ip, 16, 16, bUtf8, 'Z');
            EXPECT_EQ(1, lookup.result) << ip;
            EXPECT_EQ("", lookup.country) << ip;
            EXPECT_EQ("", lookup.location) << ip;
            EXPECT_TRUE(lookup.guardsIntact) << ip;
        }
    }
}

#ifndef _WIN32
// How many of this process's descriptors are open on the file at path.
inline int OpenDescriptorsOn(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) {
        return 0;
    }
    int nCount = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ecLink;
        std::filesystem::path link = std::filesystem::read_symlink(entry.path(), ecLink);
        if (!ecLink && link == target) {
            ++nCount;
        }
    }
    return nCount;
}
#endif

// The native's address, kept from a load of the library as an offset from
// its entry point: the same file maps both at the same distance, so a fresh
// instance that registered nothing can still be called the way a host with
// a stale native pointer would call it.
inline ::testing::AssertionResult NativeOffsetFromEntry(intptr_t *offset)
{
    kvo_test::TempDir dir;
    TestHost host(MakeSourcemodDir(dir));
    ::testing::AssertionResult loaded = OpenAndLoad(host);
    if (!loaded) {
        return loaded;
    }
    SPVM_NATIVE_FUNC native = host.shareSys().FindNative("dozorir_kvo");
    if (native == nullptr) {
        return ::testing::AssertionFailure() << "dozorir_kvo not registered";
    }
    *offset = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(native) -
                                    reinterpret_cast<uintptr_t>(host.EntryPoint()));
    return ::testing::AssertionSuccess();
}

inline SPVM_NATIVE_FUNC NativeAt(const TestHost &host, intptr_t offset)
{
    return reinterpret_cast<SPVM_NATIVE_FUNC>(reinterpret_cast<uintptr_t>(host.EntryPoint()) +
                                              static_cast<uintptr_t>(offset));
}

// The value of one "  label:  value" line of `sm kvo`'s status, or
// "(no such line)".
inline std::string StatusField(const std::vector<std::string> &lines, const std::string &label)
{
    const std::string head = "  " + label + ":";
    for (const std::string &line : lines) {
        if (line.compare(0, head.size(), head) == 0) {
            const size_t nValue = line.find_first_not_of(' ', head.size());
            return nValue == std::string::npos ? "" : line.substr(nValue);
        }
    }
    return "(no such line)";
}

// The texts of the sample's last record, its edition, in UTF-8.
const std::string kSampleEditionUtf8 = "\xE5\xB9\xBF\xE6\x92\xAD\xE5\x9C\xB0\xE5\x9D\x80";  // 广播地址

// A host that has loaded the extension on the sample database, and the
// native it registered.
class LoadedNativeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<TestHost>(MakeSourcemodDir(m_dir));
        ASSERT_TRUE(OpenAndLoad(*m_host));
        m_native = m_host->shareSys().FindNative("dozorir_kvo");
        ASSERT_NE(nullptr, m_native);
    }

    kvo_test::TempDir m_dir;
    std::unique_ptr<TestHost> m_host;
    SPVM_NATIVE_FUNC m_native = nullptr;
};

}  // namespace host_test

#endif
