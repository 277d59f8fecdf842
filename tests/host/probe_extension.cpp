// An extension that puts the host's calls to work, and does to the host
// what a faulty extension would, so that exthost's answers to each can be
// held (probe_host.sh): what it does is chosen by the environment variable
// KVO_PROBE when the host loads it.
//
//   (unset)        at load, asks for interfaces, builds paths and writes
//                  every answer with LogMessage/LogError; registers a
//                  native dozorir_kvo that writes the script context's
//                  answers into the two buffers ("throw" as the address
//                  makes it raise a script error instead).
//   version N      reports extension interface version N.
//   refuse         refuses the load with a text of its own.
//   overrun        the native also writes one byte just past the country
//                  buffer, as a native that miscounts would.
//   no-name        GetExtensionName answers a null pointer.
//   CLASS SLOT     calls that table slot of the host's object of that class
//                  (IShareSys, ISourceMod, IExtension at load, IPluginContext
//                  in the native) with no other argument, as an extension
//                  built against another layout would.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "IExtensionSys.h"
#include "IShareSys.h"
#include "ISourceMod.h"
#include "sp_vm_api.h"

using SourceMod::IExtension;
using SourceMod::IShareSys;
using SourceMod::ISourceMod;
using SourceMod::SMInterface;
using SourcePawn::IPluginContext;

namespace {

IExtension *g_myself = nullptr;
ISourceMod *g_core = nullptr;

// The probe's mode, read once at load.
std::string g_probe;
std::string g_slotClass;
int g_slot = -1;

void ParseProbe()
{
    const char *psz = getenv("KVO_PROBE");
    g_probe = psz != nullptr ? psz : "";
    char szClass[64];
    int nSlot = -1;
    if (sscanf(g_probe.c_str(), "%63s %d", szClass, &nSlot) == 2 && strcmp(szClass, "version") != 0) {
        g_slotClass = szClass;
        g_slot = nSlot;
    }
}

// Calls a slot of obj's table with the object alone: on this ABI the object
// is the first argument of every member call, and every method the host
// must not serve stops before it looks at the others.
void CallSlot(void *obj, int slot)
{
    typedef void (*Method)(void *);
    Method *table = *static_cast<Method **>(obj);
    table[slot](obj);
}

void CallSlotIf(const char *cls, void *obj)
{
    if (g_slotClass == cls) {
        CallSlot(obj, g_slot);
        fprintf(stderr, "probe: %s slot %d returned\n", cls, g_slot);
    }
}

const char *YesNo(bool b)
{
    return b ? "yes" : "no";
}

void ProbePaths()
{
    static char szPath[8192];
    struct Case {
        const char *label;
        size_t maxlength;
        const char *fmt;
        const char *arg;
    };
    // Longer than the host's own path buffer on both systems.
    const std::string strLong(5000, 'x');
    const Case cases[] = {
        {"plain", 256, "configs/%s", "kvo_ipdata/qqwry.dat"},
        {"both separators", 256, "a\\b/%s", "c\\d.txt"},
        {"file url", 256, "file://%s", "/abs/dir\\file.dat"},
        {"cut", 12, "%s", "configs/kvo_ipdata/qqwry.dat"},
        {"one byte", 1, "%s", "x"},
        {"empty", 256, "%s", ""},
        {"long", sizeof(szPath), "%s", strLong.c_str()},
        {"long file url", sizeof(szPath), "file://%s", strLong.c_str()},
    };
    for (const Case &c : cases) {
        memset(szPath, '#', sizeof(szPath));
        size_t nLen = g_core->BuildPath(SourceMod::Path_SM, szPath, c.maxlength, c.fmt, c.arg);
        size_t nTerminator = strnlen(szPath, sizeof(szPath));
        szPath[300] = '\0';
        g_core->LogMessage(g_myself, "BuildPath %s: %u, terminated at %u, '%s'", c.label, static_cast<unsigned>(nLen),
                           static_cast<unsigned>(nTerminator), szPath);
    }
    memset(szPath, '#', 8);
    size_t nLen = g_core->BuildPath(SourceMod::Path_SM, szPath, 0, "%s", "x");
    g_core->LogMessage(g_myself, "BuildPath no room: %u, buffer untouched: %s", static_cast<unsigned>(nLen),
                       YesNo(szPath[0] == '#'));
}

// Puts the script context's answers in the two buffers.
cell_t ProbeNative(IPluginContext *pCtx, const cell_t *params)
{
    CallSlotIf("IPluginContext", pCtx);
    if (params[0] < 6) {
        return pCtx->ThrowNativeError("probe: %d arguments", static_cast<int>(params[0]));
    }
    char szSentinel[] = "sentinel";
    char *pszIp = szSentinel;
    int nBad = pCtx->LocalToString(-1, &pszIp);
    bool bKept = pszIp == szSentinel;
    int nBadHigh = pCtx->LocalToString(0x7FFFFFFF, &pszIp);
    bKept = bKept && pszIp == szSentinel;
    int nGood = pCtx->LocalToString(params[1], &pszIp);
    if (strcmp(pszIp, "throw") == 0) {
        return pCtx->ThrowNativeError("probe: asked to throw with %s and %d", "text", 42);
    }

    int nNothing = pCtx->StringToLocal(params[2], 0, "must not appear");
    int nBadWrite = pCtx->StringToLocal(-5, 10, "x");
    char szReport[512];
    snprintf(szReport, sizeof(szReport),
             "ip=%s|LocalToString bad=%d,%d kept=%s good=%d|StringToLocal bytes0=%d bad=%d|count=%d",
             pszIp, nBad, nBadHigh, YesNo(bKept), nGood, nNothing, nBadWrite, static_cast<int>(params[0]));
    pCtx->StringToLocal(params[2], params[3] > 0 ? static_cast<size_t>(params[3]) : 0, szReport);
    std::string strLocation = "location of " + std::string(pszIp) + " utf8=" + std::to_string(params[6]);
    pCtx->StringToLocal(params[4], params[5] > 0 ? static_cast<size_t>(params[5]) : 0, strLocation.c_str());
    char *pCountry = nullptr;
    if (g_probe == "overrun" && params[3] >= 0 && pCtx->LocalToString(params[2], &pCountry) == 0) {
        // The host's script memory is one block with guard bytes after each
        // buffer: the byte past the buffer is the host's, not another object.
        pCountry[params[3]] = 'X';
    }
    return 1;
}

const sp_nativeinfo_t g_natives[] = {
    {"dozorir_kvo", ProbeNative},
    {nullptr, nullptr},
};

class ProbeExtension : public SourceMod::IExtensionInterface {
public:
    unsigned int GetExtensionVersion() override
    {
        ParseProbe();
        unsigned int nVersion = 0;
        if (sscanf(g_probe.c_str(), "version %u", &nVersion) == 1) {
            return nVersion;
        }
        return SMINTERFACE_EXTENSIONAPI_VERSION;
    }

    bool OnExtensionLoad(IExtension *me, IShareSys *sys, char *error, size_t maxlength, bool late) override
    {
        g_myself = me;
        if (g_probe == "refuse") {
            snprintf(error, maxlength, "probe refuses to load (late=%d)", late ? 1 : 0);
            return false;
        }
        SMInterface *pCore = nullptr;
        if (!sys->RequestInterface(SMINTERFACE_SOURCEMOD_NAME, SMINTERFACE_SOURCEMOD_VERSION, me, &pCore)) {
            snprintf(error, maxlength, "probe: no core interface");
            return false;
        }
        g_core = static_cast<ISourceMod *>(pCore);
        CallSlotIf("IShareSys", sys);
        CallSlotIf("ISourceMod", g_core);
        CallSlotIf("IExtension", me);

        SMInterface *pOther = nullptr;
        bool b14 = sys->RequestInterface(SMINTERFACE_SOURCEMOD_NAME, 14, me, &pOther);
        bool b15 = sys->RequestInterface(SMINTERFACE_SOURCEMOD_NAME, 15, me, &pOther);
        bool bOther = sys->RequestInterface("IUnknownThing", 1, me, &pOther);
        g_core->LogError(me, "RequestInterface ISourceMod 14: %s, 15: %s, IUnknownThing: %s", YesNo(b14), YesNo(b15),
                         YesNo(bOther));
        g_core->LogMessage(me, "core: %s version %u, compatible with 14: %s, with 15: %s",
                           g_core->GetInterfaceName(), g_core->GetInterfaceVersion(),
                           YesNo(g_core->IsVersionCompatible(14)), YesNo(g_core->IsVersionCompatible(15)));
        g_core->LogMessage(me, "SourceMod path: %s; game path: %s", g_core->GetSourceModPath(), g_core->GetGamePath());
        g_core->LogMessage(me, "during load: loaded %s, GetAPI is this object: %s", YesNo(me->IsLoaded()),
                           YesNo(me->GetAPI() == this));
        ProbePaths();
        g_core->LogError(nullptr, "a line without an extension: %d%%", 100);
        sys->AddNatives(me, g_natives);
        sys->RegisterLibrary(me, "probe_library");
        return true;
    }
    void OnExtensionUnload() override { fprintf(stderr, "probe: unloaded\n"); }
    void OnExtensionsAllLoaded() override
    {
        g_core->LogMessage(g_myself, "all loaded: loaded %s", YesNo(g_myself->IsLoaded()));
    }
    void OnExtensionPauseChange(bool) override {}
    bool IsMetamodExtension() override { return false; }
    const char *GetExtensionName() override { return g_probe == "no-name" ? nullptr : "probe"; }
    const char *GetExtensionURL() override { return "https://probe.example.org/"; }
    const char *GetExtensionTag() override { return "PROBE"; }
    const char *GetExtensionAuthor() override { return "probe author"; }
    const char *GetExtensionVerString() override { return "0.1"; }
    const char *GetExtensionDescription() override { return "host probe"; }
    const char *GetExtensionDateString() override { return "today"; }
};

ProbeExtension g_probeExtension;

}  // namespace

extern "C" __attribute__((visibility("default"))) SourceMod::IExtensionInterface *GetSMExtAPI()
{
    return &g_probeExtension;
}
