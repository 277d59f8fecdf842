#ifndef KVO_EXTHOST_HOST_H
#define KVO_EXTHOST_HOST_H

// A stand-in for the server's extension host: loads one extension library,
// drives its object through the load sequence of a SourceMod server of the
// line it plays (1.12 unless told otherwise) with the host's own
// interfaces, and calls the natives it registered with that line's script
// context.

#include <stddef.h>

#include "IExtensionSys.h"
#include "core.h"
#include "extension_handle.h"
#include "root_console.h"
#include "script_context.h"
#include "share_sys.h"
#include "sourcemod_line.h"
#include "text.h"

namespace exthost {

typedef SourceMod::IExtensionInterface *(*GetSMExtAPIFunc)();

class Host {
public:
    // The directory text and the observer (if any) must outlive the host.
    explicit Host(const char *pszSourcemodDir, IHostObserver *observer = nullptr)
        : m_core(pszSourcemodDir, observer), m_shareSys(&m_core, observer), m_rootConsole(observer)
    {
        m_shareSys.SetRootConsole(&m_rootConsole);
    }
    ~Host() { Close(); }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    Core &core() { return m_core; }
    ShareSys &shareSys() { return m_shareSys; }
    RootConsole &rootConsole() { return m_rootConsole; }
    // A host without the root console, as one before SourceMod 1.10 would
    // be: requests for it are refused. Before the load.
    void WithoutRootConsole() { m_shareSys.SetRootConsole(nullptr); }
    ExtensionHandle &handle() { return m_handle; }
    // Plays a server of that line from the next load on.
    void PlayLine(SourceModLine line) { m_line = line; }
    SourceModLine Line() const { return m_line; }
    SourceMod::IExtensionInterface *Object() const { return m_object; }
    // The loader's handle of the library while it is open, else null.
    void *Library() const { return m_library; }
    // The library's GetSMExtAPI while it is open, else null.
    GetSMExtAPIFunc EntryPoint() const { return m_entry; }

    // Loads the library, finds GetSMExtAPI and asks it for the object;
    // false with the reason in *error.
    bool Open(const char *libraryPath, Text *error);
    // As a server of its line: refuses an interface version the line does
    // not load, in the line's words, asks IsMetamodExtension, then OnExtensionLoad
    // with this host's handle and share system, and OnExtensionsAllLoaded
    // after a load the extension accepted. A refusal's text is in error.
    bool Load(char *error, size_t maxlength, bool late);
    // OnExtensionUnload, once, after a load that was accepted.
    void Unload();
    // Unloads the extension if it is loaded, then the library. An entry the
    // extension left in the root console would have the server call into
    // an unloaded library: that stops the host, naming it.
    void Close();

private:
    Core m_core;
    ShareSys m_shareSys;
    RootConsole m_rootConsole;
    ExtensionHandle m_handle;
    SourceModLine m_line = SourceModLine::k1_12;
    void *m_library = nullptr;
    GetSMExtAPIFunc m_entry = nullptr;
    SourceMod::IExtensionInterface *m_object = nullptr;
};

struct LookupResult {
    cell_t result = 0;
    Text country;   // the country buffer up to its terminator
    Text location;  // the location buffer up to its terminator
    bool guardsIntact = false;
    // The native's ThrowNativeError message, when it threw one.
    bool errorThrown = false;
    Text nativeError;
};

// Calls a native, registered by an extension of that line, with the
// arguments of this extension's lookup in a fresh script context of the
// line: the address text, two buffers of the given sizes (no
// bytes for a size of 0 or less, each byte set to fill) with the sizes
// passed as given, and the UTF-8 flag; params[0] holds the count of
// arguments.
void Lookup(SourceModLine line, SPVM_NATIVE_FUNC native, const char *ip, size_t ipLength, int countrySize, int locationSize, bool utf8,
            char fill, LookupResult *lookup);

}  // namespace exthost

#endif
