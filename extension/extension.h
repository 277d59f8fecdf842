#ifndef KVO_EXTENSION_H
#define KVO_EXTENSION_H

// The extension object the host drives. The database reader it derives from
// gives it every lookup, text, export and conversion operation; this header
// adds only what binds that reader to the host.

#include <stddef.h>

#include "ip_reader.h"

#include "sm_platform.h"
#include "smsdk_ext.h"

class CIpFinder : public SDKExtension, public CIpReader {
public:
    CIpFinder();
    explicit CIpFinder(const char *pszFileName);

    // Host hooks: load opens the database under the SourceMod directory and
    // registers the native; unload leaves the stream open until destruction.
    bool SDK_OnLoad(char *error, size_t length, bool late) override;
    void SDK_OnUnload() override;

    // Asked before every lookup: false once the database file has been
    // written over in place since the load, when its stream would give old
    // and new bytes mixed. The first time, the admin hears of it in the
    // error log and the stream is closed, so that every later lookup
    // answers empty texts until the extension is reloaded.
    bool DatabaseUnchanged();

private:
    // The database's full path, for the log line.
    char m_szDatabasePath[PLATFORM_MAX_PATH];
};

// The extension's one instance and the natives it registers at load.
extern CIpFinder g_IPFinder;
extern const sp_nativeinfo_t ip_native[];

#endif
