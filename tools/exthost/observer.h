#ifndef KVO_EXTHOST_OBSERVER_H
#define KVO_EXTHOST_OBSERVER_H

// What the host lets its user watch: every call an extension makes into the
// host's interfaces, the lines it logs, the paths it is given and the texts
// its natives write, and the lines it prints on the console. exthost shows the logged lines on standard error; the
// host tests hold a load to the exact sequence a server sees. Each method
// does nothing unless overridden, and a host without an observer formats no
// call's text.

#include <stddef.h>

#include "IExtensionSys.h"
#include "sp_vm_api.h"

namespace exthost {

class IHostObserver {
public:
    // A call into the host, named by interface and method with what it was
    // given, as "IShareSys::RegisterLibrary(kvo_dozorir)"; owner is the
    // extension handle passed with the call, null for calls without one.
    virtual void OnCall(const char *call, SourceMod::IExtension *owner)
    {
        (void)call;
        (void)owner;
    }
    // A line given to LogMessage (error false) or LogError (error true),
    // with the extension's tag in front as the server's log shows it.
    virtual void OnLog(bool error, const char *line)
    {
        (void)error;
        (void)line;
    }
    // What a BuildPath call wrote into the caller's buffer: the empty text
    // when it had no room.
    virtual void OnPathBuilt(const char *path)
    {
        (void)path;
    }
    // A line printed on the server's console through the root console
    // (ConsolePrint, or a menu line), without its line feed.
    virtual void OnConsoleLine(const char *line)
    {
        (void)line;
    }
    // A StringToLocal call, with what the native passed, before the host
    // acts on it; a null source is given as null.
    virtual void OnStringWrite(cell_t addr, size_t bytes, const char *source)
    {
        (void)addr;
        (void)bytes;
        (void)source;
    }

protected:
    // Observers are never destroyed through this interface, and the host
    // has no runtime to serve a deleting destructor.
    ~IHostObserver() = default;
};

}  // namespace exthost

#endif
