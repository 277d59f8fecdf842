#ifndef KVO_EXTENSION_H
#define KVO_EXTENSION_H

// The extension object the host drives. The database reader it derives from
// gives it every lookup, text, export and conversion operation; this header
// adds only what binds that reader to the host.

#include <stddef.h>
#include <stdint.h>

#include "file_stamp.h"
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

    // Asked before every lookup: whether to answer from the stream. At most
    // once a second it also looks at the database's path and at the file it
    // reads (database_watch.cpp), so that a new file put in place is taken
    // up without a reload:
    // - a file renamed over the path is opened and, if it passes the load
    //   check, read from then on;
    // - the open file written over in place is closed at once (its stream
    //   would give old and new bytes mixed), and opened afresh once it has
    //   stood unchanged for 2 seconds and passes the load check;
    // - a damaged file, or no longer a file at all, is never taken up, and
    //   the admin hears of it once per file.
    // A lookup between two looks reads the clock and makes no system call
    // where the C library reads the clock without one.
    bool ReadyForLookup();
    // Told after every lookup of an address: the first whose reads failed
    // is logged with the reader's reason, then none until one succeeds.
    void NoteLookupReads();

    // Why the database could not be opened, from the open's errno.
    static const char *OpenFailureReason(const char *pszPath, int nError);

private:
    void WatchDatabase(uint64_t ullNow);
    // Opens the file the path names now, checks it and, if it is sound,
    // reads from it from then on; else says why, once for this file.
    void TakeUp();
    // Remembers the file the stream now reads, and starts the watch afresh.
    void WatchFromOpen();

    // The database's full path, for the log lines and the watch.
    char m_szDatabasePath[PLATFORM_MAX_PATH];

    // When the next look is due, on the monotonic clock in milliseconds.
    uint64_t m_ullNextLook;
    // The file opened last (the stream's, or the damaged or changed file
    // that was closed): a path that names another one was renamed over.
    kvo::FileIdentity m_openIdentity;
    bool m_bOpenIdentified;
    // The stamp of the file at the path as the last look saw it, and since
    // when it has stood so: a file written over in place is opened again
    // once it has stood for STEADY_MILLISECONDS.
    kvo::FileStamp m_seenStamp;
    uint64_t m_ullSeenSince;
    bool m_bSeen;
    // The last file refused, which is neither tried nor reported again
    // until it changes.
    kvo::FileIdentity m_refusedIdentity;
    kvo::FileStamp m_refusedStamp;
    bool m_bRefused;
    // Whether the admin has heard that nothing is at the path any more.
    bool m_bRemovalReported;
    // Whether the admin has heard that lookups fail to read the file.
    bool m_bReadFailureReported;
};

// The extension's one instance and the natives it registers at load.
extern CIpFinder g_IPFinder;
extern const sp_nativeinfo_t ip_native[];

#endif
