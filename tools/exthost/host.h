#ifndef KVO_EXTHOST_HOST_H
#define KVO_EXTHOST_HOST_H

// A stand-in for the server's extension host: loads one extension library,
// drives its object through the load sequence with the host's own
// interfaces, and calls the natives it registered.

#include <stddef.h>

#include <string>
#include <vector>

#include "IExtensionSys.h"
#include "call_log.h"
#include "core.h"
#include "dynlib.h"
#include "extension_handle.h"
#include "script_context.h"
#include "share_sys.h"

namespace exthost {

typedef SourceMod::IExtensionInterface *(*GetSMExtAPIFunc)();

class Host {
public:
    // The highest extension interface version a SourceMod 1.10-1.12 server
    // loads.
    static constexpr unsigned int kMaxExtensionVersion = 8;

    explicit Host(const std::string &sourcemodDir) : m_core(sourcemodDir, &m_log), m_shareSys(&m_core, &m_log) {}
    ~Host() { Close(); }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    Core &core() { return m_core; }
    ShareSys &shareSys() { return m_shareSys; }
    ExtensionHandle &handle() { return m_handle; }
    // Every call the extension made into this host, in order.
    const CallLog &log() const { return m_log; }

    // Loads the library, finds GetSMExtAPI and asks it for the object;
    // false with the reason in *error.
    bool Open(const std::string &libraryPath, std::string *error);
    GetSMExtAPIFunc EntryPoint() const { return m_entry; }
    SourceMod::IExtensionInterface *Object() const { return m_object; }
    // Address of an exported symbol of the open library, or null.
    void *Symbol(const char *name) const { return m_library.Symbol(name); }

    // As a SourceMod 1.12 server: refuses an interface version above
    // kMaxExtensionVersion, asks IsMetamodExtension, then OnExtensionLoad
    // with this host's handle and share system, and OnExtensionsAllLoaded
    // after a load the extension accepted.
    bool Load(char *error, size_t maxlength, bool late);
    // The same with a buffer of the host's usual size; *error receives the
    // refusal's text.
    bool Load(std::string *error, bool late = false);
    // OnExtensionUnload, once, after a load that was accepted.
    void Unload();
    // Unloads the extension if it is loaded, then the library.
    void Close();

    // Calls a registered native with params[0] set to the count of args,
    // as the host does; false when no native has that name.
    bool CallNative(const std::string &name, ScriptContext &ctx, const std::vector<cell_t> &args, cell_t *result);

private:
    CallLog m_log;
    Core m_core;
    ShareSys m_shareSys;
    ExtensionHandle m_handle;
    DynLib m_library;
    GetSMExtAPIFunc m_entry = nullptr;
    SourceMod::IExtensionInterface *m_object = nullptr;
};

// Calls a native as the host does: params[0] holds the count of args, the
// args follow.
cell_t CallNative(SPVM_NATIVE_FUNC native, ScriptContext &ctx, const std::vector<cell_t> &args);

struct LookupResult {
    cell_t result = 0;
    std::string country;   // the country buffer up to its terminator
    std::string location;  // the location buffer up to its terminator
    bool guardsIntact = false;
    // The native's ThrowNativeError message, when it threw one.
    bool errorThrown = false;
    std::string nativeError;
};

// Calls a native with the arguments of this extension's lookup in a fresh
// script context: the address text, two buffers of the given sizes (no
// bytes for a size of 0 or less, each byte set to fill) with the sizes
// passed as given, and the UTF-8 flag.
LookupResult Lookup(SPVM_NATIVE_FUNC native, const std::string &ip, int countrySize, int locationSize, bool utf8,
                    char fill = '\0');

}  // namespace exthost

#endif
