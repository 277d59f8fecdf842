#ifndef KVO_EXTENSION_H
#define KVO_EXTENSION_H

// The extension object the host drives. The database reader it derives from
// gives it every lookup, text, export and conversion operation; this header
// adds only what binds that reader to the host.

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "file_stamp.h"
#include "ip_check.h"
#include "ip_reader.h"

#include "sm_platform.h"
#include "smsdk_ext.h"

// What the extension holds and how it came to hold it, for the admin's
// `sm kvo`: filled in from what the watch already keeps, with no read.
struct DatabaseStatus {
    // How the file being answered from came to be open.
    enum OpenedBy {
        OPENED_AT_LOAD,
        OPENED_BY_RENAME,         // a new file at the path, taken up whole
        OPENED_BY_COPY_IN_PLACE,  // the open file written over, taken back
    };
    // Why lookups answer empty texts while no file is open.
    enum ClosedBy {
        CLOSED_DAMAGED_AT_LOAD,
        CLOSED_CHANGED_ON_DISK,  // waiting for it to stand still
        CLOSED_REFUSED,          // what it was changed into was refused
    };

    const char *pszPath;
    bool bOpen;
    OpenedBy eOpenedBy;
    // When the open file was opened: the system's time, and how long ago.
    time_t tOpened;
    uint64_t ullOpenedMillisecondsAgo;
    ClosedBy eClosedBy;
    // Nothing is at the path any more.
    bool bPathRemoved;
    // The last lookup's reads failed, and why.
    bool bReadsFailing;
    const char *pszReadFailure;
    // The last file refused, at load or later: why, and when.
    bool bRefused;
    const char *pszRefusal;
    time_t tRefused;
    uint64_t ullRefusedMillisecondsAgo;
    // Lookups of any text since load, and those whose reads failed.
    uint64_t ullLookups;
    uint64_t ullFailedLookups;
};

class CIpFinder : public SDKExtension, public CIpReader {
public:
    CIpFinder();
    explicit CIpFinder(const char *pszFileName);

    // Host hooks: load opens the database under the SourceMod directory and
    // registers the native and the root console command; unload removes
    // the command and leaves the stream open until destruction.
    bool SDK_OnLoad(char *error, size_t length, bool late) override;
    void SDK_OnUnload() override;

    // Asked before every lookup: whether to answer from the stream. At most
    // once a second it also looks at the database's path and at the file it
    // reads (database_watch.cpp), so that a new file put in place is taken
    // up without a reload:
    // - a new file at the path (renamed over it, or written there) is
    //   opened once it has stood unchanged for 2 seconds and, if it passes
    //   the load check, read from then on; the open stream answers meanwhile;
    // - the open file written over in place is closed at once (its stream
    //   would give old and new bytes mixed), and opened afresh once it has
    //   stood unchanged for 2 seconds and passes the load check;
    // - a damaged file, or no longer a file at all, is never taken up, and
    //   the admin hears of it once per file; one that cannot be opened is
    //   tried again at every look (what stops the open heals without a
    //   change to the file), and told of once.
    // Between two looks it reads the clock and makes no system call where
    // the C library reads the clock without one.
    bool ReadyForLookup();
    // Told after every lookup of an address: the first whose reads failed
    // is logged with the reader's reason, then none until one succeeds.
    void NoteLookupReads();
    // Asked after every lookup of an address, once its reads are done:
    // false when the file was written over in place since it was opened,
    // since its bytes may then have been read old and new mixed. The stream
    // is closed then, as the watch closes it, and the answer is to be
    // dropped. One system call: a look once a second alone would let a copy
    // in place answer from half-written bytes until it comes.
    bool AnswerStands();
    // Counts a lookup, whatever its text; ReadyForLookup does not, so that
    // the admin's status can ask it too.
    void CountLookup() { ++m_ullLookups; }
    // What the watch holds now; pointers into the object, valid until its
    // next lookup.
    void GetStatus(DatabaseStatus &status) const;

    // Why the database could not be opened, from the open's errno.
    static const char *OpenFailureReason(const char *pszPath, int nError);

private:
    void WatchDatabase(uint64_t ullNow);
    // Closes the stream of a file written over in place and tells the admin.
    void CloseChangedStream();
    // Opens the file the path names now, checks it and, if it is sound,
    // reads from it from then on; else says why, once for this file.
    void TakeUp(DatabaseStatus::OpenedBy eBy);
    // Remembers the file the stream now reads, and starts the watch afresh.
    void WatchFromOpen(DatabaseStatus::OpenedBy eBy);
    // Keeps a refusal's reason and time for the status.
    void NoteRefusal(const char *pszFault);

    // The database's full path, for the log lines and the watch.
    char m_szDatabasePath[PLATFORM_MAX_PATH];

    // When the next look is due, on the monotonic clock in milliseconds.
    uint64_t m_ullNextLook;
    // The file opened last (the stream's, or the damaged or changed file
    // that was closed): a path that names another one was renamed over.
    kvo::FileIdentity m_openIdentity;
    bool m_bOpenIdentified;
    // The file at the path as the last look saw it, and since when it has
    // stood so: a new file, or the open one written over in place, is opened
    // once it has stood for STEADY_MILLISECONDS.
    kvo::FileIdentity m_seenIdentity;
    kvo::FileStamp m_seenStamp;
    uint64_t m_ullSeenSince;
    bool m_bSeen;
    // The last file refused, which is neither tried nor reported again
    // until it changes.
    kvo::FileIdentity m_refusedIdentity;
    kvo::FileStamp m_refusedStamp;
    bool m_bRefused;
    // Whether the admin has heard that the file at m_refusedIdentity, as
    // m_refusedStamp was, cannot be opened for the reason in m_szRefusal:
    // such a file is tried at every look, and told of once.
    bool m_bOpenFailureTold;
    // Whether the admin has heard that nothing is at the path any more.
    bool m_bRemovalReported;
    // Whether the admin has heard that lookups fail to read the file.
    bool m_bReadFailureReported;

    // For the status alone.
    DatabaseStatus::OpenedBy m_eOpenedBy;
    time_t m_tOpened;
    uint64_t m_ullOpenedAt;
    DatabaseStatus::ClosedBy m_eClosedBy;
    char m_szReadFailure[256];
    bool m_bEverRefused;
    char m_szRefusal[IP_CHECK_FAULT_LENGTH];
    time_t m_tRefused;
    uint64_t m_ullRefusedAt;
    uint64_t m_ullLookups;
    uint64_t m_ullFailedLookups;
};

// The extension's one instance and the natives it registers at load.
extern CIpFinder g_IPFinder;
extern const sp_nativeinfo_t ip_native[];

namespace kvo {

// The root console command `sm kvo` (console_command.cpp): added at load
// when the host has a root console, and removed at unload.
void AddConsoleCommand();
void RemoveConsoleCommand();

}  // namespace kvo

#endif
