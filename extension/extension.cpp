// The extension object: one CIpFinder for the life of the library, opened
// when the host loads the extension and closed when the library goes away.

#include "extension.h"

#include <errno.h>
#include <string.h>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "ip_check.h"

// Under the SourceMod directory; a literal, so it is safe as BuildPath's format.
#define DATABASE_PATH "configs/kvo_ipdata/qqwry.dat"
#define LIBRARY_NAME "kvo_dozorir"

// The load's refusals: a file that is not there, and one that is there, or
// may be, but cannot be opened (the path, then the system's reason).
#define NOT_FOUND_FORMAT "not found \"%s\"\n"
#define CANNOT_OPEN_FORMAT "cannot open \"%s\": %s\n"

// The line that tells an admin this system cannot convert the database's
// texts, so that UTF-8 lookups are empty. A restart, not a reload: glibc
// reads its list of converters once per process. Linux's argument: why
// iconv_open failed.
#if defined(_WIN32)
#define NO_GBK_CONVERTER_FORMAT                                                                          \
    "Windows cannot convert GBK to UTF-8: its GBK code page (936) is not installed; lookups with utf8 " \
    "true return empty texts, raw lookups are unaffected. Add support for East Asian languages to "     \
    "Windows, then restart the server."
#else
#if defined(__i386__)
#define GBK_CONVERTER_PACKAGES "libc6:i386 on Debian and Ubuntu, glibc-gconv-extra.i686 on Fedora and RHEL"
#else
#define GBK_CONVERTER_PACKAGES "libc6 on Debian and Ubuntu, glibc-gconv-extra on Fedora and RHEL"
#endif
#define NO_GBK_CONVERTER_FORMAT                                                                            \
    "the C library cannot convert GBK to UTF-8 (iconv_open: %s): its GBK converter module (gconv's "     \
    "GBK.so and gconv-modules) is missing; lookups with utf8 true return empty texts, raw lookups are "  \
    "unaffected. Install the C library's converter modules (" GBK_CONVERTER_PACKAGES "), then restart " \
    "the server."
#endif

CIpFinder g_IPFinder;
SMEXT_LINK(&g_IPFinder);

namespace {

// Copies a path, cut to the buffer and always terminated.
void KeepPath(char (&szTo)[PLATFORM_MAX_PATH], const char *pszPath)
{
    snprintf(szTo, sizeof(szTo), "%s", pszPath != NULL ? pszPath : "");
}

}  // namespace

const char *CIpFinder::OpenFailureReason(const char *pszPath, int nError)
{
#if defined(_WIN32)
    // Windows will not open a directory as a file and answers "access
    // denied", which would send an admin after permissions that are fine.
    struct _stat64 st;
    if (nError == EACCES && _stat64(pszPath, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        nError = EISDIR;
    }
#else
    (void)pszPath;
#endif
    return strerror(nError);
}

CIpFinder::CIpFinder()
    : m_ullNextLook(0), m_openIdentity(), m_bOpenIdentified(false), m_seenIdentity(), m_seenStamp(), m_ullSeenSince(0), m_bSeen(false),
      m_refusedIdentity(), m_refusedStamp(), m_bRefused(false), m_bOpenFailureTold(false), m_bRemovalReported(false),
      m_bReadFailureReported(false), m_eOpenedBy(DatabaseStatus::OPENED_AT_LOAD), m_tOpened(0), m_ullOpenedAt(0),
      m_eClosedBy(DatabaseStatus::CLOSED_DAMAGED_AT_LOAD), m_bEverRefused(false), m_tRefused(0), m_ullRefusedAt(0),
      m_ullLookups(0), m_ullFailedLookups(0)
{
    m_szDatabasePath[0] = '\0';
    m_szReadFailure[0] = '\0';
    m_szRefusal[0] = '\0';
}

CIpFinder::CIpFinder(const char *pszFileName) : CIpFinder()
{
    KeepPath(m_szDatabasePath, pszFileName);
    if (Open(pszFileName)) {
        WatchFromOpen(DatabaseStatus::OPENED_AT_LOAD);
    }
}

bool CIpFinder::SDK_OnLoad(char *error, size_t length, bool late)
{
    (void)late;  // a late load takes the same steps
    char szPath[PLATFORM_MAX_PATH];
    g_pSM->BuildPath(Path_SM, szPath, sizeof(szPath), DATABASE_PATH);

    if (!Open(szPath)) {
        const int nError = errno;
        if (error != NULL && length != 0) {
            // Only a file that is not there is "not found": a file in the
            // way of a directory on the path (ENOTDIR) or one the server may
            // not read must be named for what it is, or the admin looks for
            // a missing file that is present.
            if (nError == ENOENT) {
                snprintf(error, length, NOT_FOUND_FORMAT, szPath);
            } else {
                snprintf(error, length, CANNOT_OPEN_FORMAT, szPath, OpenFailureReason(szPath, nError));
            }
        }
        return false;
    }
    KeepPath(m_szDatabasePath, szPath);
    WatchFromOpen(DatabaseStatus::OPENED_AT_LOAD);
    // A file that opens but cannot be answered from still loads, so that
    // the plugins that require the extension keep working; but the admin
    // must hear of it, and no answer is read from it: a damaged index, or
    // one not written yet, would give wrong texts, not merely none. It is
    // the check the watch makes of a new file, on the stream just opened,
    // so that the file is opened once and what is checked is what every
    // lookup reads. A sound file put in its place later is taken up
    // (database_watch.cpp); this one is not tried again until it changes.
    char szFault[IP_CHECK_FAULT_LENGTH];
    if (!CheckAnswerable(szFault, sizeof(szFault))) {
        m_bRefused = IdentifyStream(&m_refusedIdentity, &m_refusedStamp);
        Close();
        m_eClosedBy = DatabaseStatus::CLOSED_DAMAGED_AT_LOAD;
        NoteRefusal(szFault);
        g_pSM->LogError(myself, IP_CHECK_DAMAGED_FORMAT, szPath, szFault);
    }
    // Asked whatever the file is: the converter belongs to the system, and
    // the admin should hear of it before the file is put right, not after.
    if (!CanConvertToUtf8()) {
#if defined(_WIN32)
        g_pSM->LogError(myself, NO_GBK_CONVERTER_FORMAT);
#else
        g_pSM->LogError(myself, NO_GBK_CONVERTER_FORMAT, strerror(errno));
#endif
    }
    g_pShareSys->AddNatives(myself, ip_native);
    g_pShareSys->RegisterLibrary(myself, LIBRARY_NAME);
    kvo::AddConsoleCommand();
    return true;
}

void CIpFinder::SDK_OnUnload()
{
    // The host keeps the command's handler, which lives in this library.
    kvo::RemoveConsoleCommand();
    // The stream stays open: the host may still call the native until the
    // library itself is unloaded, and the destructor closes it then.
}
