#ifndef KVO_TESTS_TEST_HOST_H
#define KVO_TESTS_TEST_HOST_H

// The stand-in host as the host tests watch it: exthost's host library with
// an observer that keeps every call into the host, every logged line, the
// last path built and every text a native wrote, in the standard library's
// types the assertions compare.

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host.h"
#include "observer.h"
#include "platform.h"
#include "script_context.h"
#include "sourcemod_line.h"

namespace host_test {

// The SourceMod line under test. The host tests run once for each line:
// with KVO_TEST_SOURCEMOD_LINE=1.13 in the environment, the 1.13 library in
// a host that plays 1.13; without it, the 1.10-1.12 library in a 1.12 host.
inline exthost::SourceModLine TestLine()
{
    static const exthost::SourceModLine line = [] {
        const char *pszName = getenv("KVO_TEST_SOURCEMOD_LINE");
        exthost::SourceModLine parsed = exthost::SourceModLine::k1_12;
        if (pszName != nullptr && *pszName != '\0' && !exthost::ParseLine(pszName, &parsed)) {
            fprintf(stderr, "KVO_TEST_SOURCEMOD_LINE=%s names no SourceMod line (1.12 or 1.13)\n", pszName);
            abort();
        }
        return parsed;
    }();
    return line;
}

struct HostCall {
    // The interface, the method and what it was given, as
    // "IShareSys::RegisterLibrary(kvo_dozorir)".
    std::string text;
    // The extension handle passed with the call; null for calls without one.
    SourceMod::IExtension *owner;
};

struct StringWrite {
    cell_t addr;
    size_t bytes;
    std::string source;
};

class Recorder : public exthost::IHostObserver {
public:
    Recorder() = default;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    ~Recorder() = default;

    void OnCall(const char *call, SourceMod::IExtension *owner) override
    {
        m_calls.push_back({call, owner});
        if (m_calls.back().text.compare(0, 22, "ISourceMod::BuildPath(") == 0) {
            ++m_buildPathCalls;
            m_lastPath.clear();
        }
    }
    void OnLog(bool error, const char *line) override { (error ? m_errorLog : m_messageLog).push_back(line); }
    void OnPathBuilt(const char *path) override { m_lastPath = path; }
    void OnConsoleLine(const char *line) override { m_console.push_back(line); }
    void OnStringWrite(cell_t addr, size_t bytes, const char *source) override
    {
        m_writes.push_back({addr, bytes, source != nullptr ? source : ""});
    }

    const std::vector<HostCall> &Calls() const { return m_calls; }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const HostCall &call : m_calls) {
            texts.push_back(call.text);
        }
        return texts;
    }
    // Every line given to LogError or LogMessage, with its tag, in order.
    const std::vector<std::string> &ErrorLog() const { return m_errorLog; }
    const std::vector<std::string> &MessageLog() const { return m_messageLog; }
    int BuildPathCalls() const { return m_buildPathCalls; }
    // What the last BuildPath call wrote into its buffer.
    const std::string &LastPath() const { return m_lastPath; }
    // Every StringToLocal call, in order, with what the caller passed.
    const std::vector<StringWrite> &Writes() const { return m_writes; }
    // Every line printed on the server's console, in order.
    const std::vector<std::string> &Console() const { return m_console; }

private:
    std::vector<HostCall> m_calls;
    std::vector<std::string> m_errorLog;
    std::vector<std::string> m_messageLog;
    int m_buildPathCalls = 0;
    std::string m_lastPath;
    std::vector<StringWrite> m_writes;
    std::vector<std::string> m_console;
};

struct Native {
    std::string name;
    SPVM_NATIVE_FUNC func;
};

// A host on a SourceMod directory, watched from its start.
class TestHost {
public:
    explicit TestHost(std::string sourcemodDir)
        : m_sourcemodDir(std::move(sourcemodDir)), m_host(m_sourcemodDir.c_str(), &m_recorder)
    {
        m_host.PlayLine(TestLine());
    }
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // Loads the library; false with the reason in *error (when given).
    bool Open(const std::string &libraryPath, std::string *error)
    {
        exthost::Text reason;
        bool bOpened = m_host.Open(libraryPath.c_str(), &reason);
        if (!bOpened && error != nullptr) {
            error->assign(reason.Data(), reason.Size());
        }
        return bOpened;
    }
    bool Load(char *error, size_t maxlength, bool late) { return m_host.Load(error, maxlength, late); }
    // Plays a server of another line than the one under test; before the
    // load.
    void PlayLine(exthost::SourceModLine line) { m_host.PlayLine(line); }
    // A load with the host's usual error buffer; *error receives the
    // refusal's text.
    bool Load(std::string *error, bool late = false)
    {
        char szError[256] = "";
        bool bLoaded = m_host.Load(szError, sizeof(szError), late);
        if (!bLoaded && error != nullptr) {
            *error = std::string(szError, strnlen(szError, sizeof(szError)));
        }
        return bLoaded;
    }
    void Unload() { m_host.Unload(); }
    void Close() { m_host.Close(); }

    SourceMod::IExtensionInterface *Object() const { return m_host.Object(); }
    exthost::GetSMExtAPIFunc EntryPoint() const { return m_host.EntryPoint(); }
    void *Library() const { return m_host.Library(); }
    exthost::ExtensionHandle &handle() { return m_host.handle(); }
    exthost::Core &core() { return m_host.core(); }
    exthost::RootConsole &rootConsole() { return m_host.rootConsole(); }
    // A host without the root console; before the load.
    void WithoutRootConsole() { m_host.WithoutRootConsole(); }
    // Types a line at the server's console; the lines it printed.
    std::vector<std::string> Console(const std::string &line)
    {
        const size_t nBefore = m_recorder.Console().size();
        m_host.rootConsole().RunLine(line.data(), line.size());
        return std::vector<std::string>(m_recorder.Console().begin() + static_cast<std::ptrdiff_t>(nBefore),
                                        m_recorder.Console().end());
    }
    exthost::ShareSys &shareSys() { return m_host.shareSys(); }
    const Recorder &log() const { return m_recorder; }

    std::vector<Native> Natives()
    {
        std::vector<Native> natives;
        const exthost::Array<exthost::ShareSys::Native> &registered = m_host.shareSys().Natives();
        for (size_t i = 0; i < registered.Size(); ++i) {
            natives.push_back({registered[i].name, registered[i].func});
        }
        return natives;
    }
    std::vector<std::string> Libraries()
    {
        std::vector<std::string> libraries;
        const exthost::Array<char *> &registered = m_host.shareSys().Libraries();
        for (size_t i = 0; i < registered.Size(); ++i) {
            libraries.push_back(registered[i]);
        }
        return libraries;
    }

private:
    std::string m_sourcemodDir;
    Recorder m_recorder;
    exthost::Host m_host;
};

// A script context whose natives' writes are kept, with its placements read
// back as texts.
class TestContext : public exthost::ScriptContext {
public:
    explicit TestContext(size_t nMemoryBytes = 64 * 1024) : ScriptContext(nMemoryBytes) { SetObserver(&m_recorder); }

    cell_t PutString(const std::string &text) { return ScriptContext::PutString(text.data(), text.size()); }
    cell_t PutBuffer(size_t nBytes, char fill = '\0') { return ScriptContext::PutBuffer(nBytes, fill); }
    // The text at a placement, up to its terminator or the placement's end.
    std::string GetString(cell_t addr) const
    {
        size_t nLen = 0;
        const char *pText = StringAt(addr, &nLen);
        return std::string(pText, nLen);
    }
    // Every byte of a placement.
    std::string GetBytes(cell_t addr) const
    {
        size_t nLen = 0;
        const char *pBytes = BytesAt(addr, &nLen);
        return std::string(pBytes, nLen);
    }
    std::string NativeError() const
    {
        return std::string(ScriptContext::NativeError().Data(), ScriptContext::NativeError().Size());
    }
    const std::vector<StringWrite> &Writes() const { return m_recorder.Writes(); }

private:
    Recorder m_recorder;
};

// Calls a native as the host of the line under test does: params[0] holds
// the count of args, the args follow.
inline cell_t CallNative(SPVM_NATIVE_FUNC native, exthost::ScriptContext &ctx, const std::vector<cell_t> &args)
{
    std::vector<cell_t> params;
    params.push_back(static_cast<cell_t>(args.size()));
    params.insert(params.end(), args.begin(), args.end());
    return ctx.CallNative(TestLine(), native, params.data());
}

struct LookupResult {
    cell_t result = 0;
    std::string country;   // the country buffer up to its terminator
    std::string location;  // the location buffer up to its terminator
    bool guardsIntact = false;
    // The native's ThrowNativeError message, when it threw one.
    bool errorThrown = false;
    std::string nativeError;
};

// The host's lookup call, for a native of that line: the address text, two
// buffers of the given sizes (no bytes for a size of 0 or less, each byte
// set to fill) with the sizes passed as given, and the UTF-8 flag.
inline LookupResult Lookup(exthost::SourceModLine line, SPVM_NATIVE_FUNC native, const std::string &ip,
                           int countrySize, int locationSize, bool utf8, char fill = '\0')
{
    exthost::LookupResult lookup;
    exthost::Lookup(line, native, ip.data(), ip.size(), countrySize, locationSize, utf8, fill, &lookup);
    LookupResult result;
    result.result = lookup.result;
    result.country.assign(lookup.country.Data(), lookup.country.Size());
    result.location.assign(lookup.location.Data(), lookup.location.Size());
    result.guardsIntact = lookup.guardsIntact;
    result.errorThrown = lookup.errorThrown;
    result.nativeError.assign(lookup.nativeError.Data(), lookup.nativeError.Size());
    return result;
}

// The same for a native of the line under test.
inline LookupResult Lookup(SPVM_NATIVE_FUNC native, const std::string &ip, int countrySize, int locationSize,
                           bool utf8, char fill = '\0')
{
    return Lookup(TestLine(), native, ip, countrySize, locationSize, utf8, fill);
}

}  // namespace host_test

#endif
