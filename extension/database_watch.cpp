// The watch over the database file: a new file put in place on a running
// server, by a rename over the path or by a copy over the file in place, is
// taken up without a reload, and a damaged one never replaces a sound one.
// It runs inside the native's call, on the game thread, at most once a
// second; every answer is still read through the one open stream, and one
// read from a file written over meanwhile is dropped (AnswerStands).

#include "extension.h"

#include <errno.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include "ip_check.h"

namespace {

// How often a lookup looks at the file, and how long a file must stand
// unchanged before it is opened: a copy still under way, or a download that
// set the file's size first and fills it in later, would otherwise be read
// half-written. Its check may pass then (zeros where the records will be,
// or records not yet written), so it must not be tried at all.
const uint64_t LOOK_INTERVAL_MILLISECONDS = 1000;
const uint64_t STEADY_MILLISECONDS = 2000;
// A file system that keeps whole seconds (ext3, HFS+) or even seconds (FAT)
// in its times makes a file look up to 2 seconds older than it is.
const uint64_t COARSE_TIME_MARGIN_MILLISECONDS = 2000;

// The lines the admin reads. Arguments: the path, then what each names.
// Written over in place: the stream is closed at once.
#if defined(_WIN32)
#define DATABASE_CHANGED_FORMAT                                                                          \
    "qqwry.dat at \"%s\" was changed on disk after the extension opened it; lookups return empty texts " \
    "until the file has stood unchanged for 2 seconds and passes the load check, then answer from it."
#else
#define DATABASE_CHANGED_FORMAT                                                                              \
    "qqwry.dat at \"%s\" was changed on disk after the extension opened it; lookups return empty texts "     \
    "until the file has stood unchanged for 2 seconds and passes the load check, then answer from it. To "   \
    "replace the file without this gap, copy the new one beside it and rename it over the old one (mv)."
#endif
// A new file read from now on: the record count and the edition (the last
// record's location text, in UTF-8).
#define DATABASE_TAKEN_UP_FORMAT "qqwry.dat at \"%s\" taken up: %u records, edition \"%s\"; lookups answer from it."
// A new file refused: why, then what lookups answer meanwhile.
#define DATABASE_REFUSED_FORMAT \
    "qqwry.dat at \"%s\" is not taken up: %s; lookups go on answering %s. Check it with ipdb verify."
#define DATABASE_REMOVED_FORMAT "qqwry.dat at \"%s\" was removed; lookups go on answering %s until a file is put there."
#define CANNOT_OPEN_FAULT "it cannot be opened: %s"
// A lookup whose reads failed: where and why, in the reader's words.
#define DATABASE_READ_FAILED_FORMAT                                                                          \
    "qqwry.dat at \"%s\" cannot be read: %s; lookups whose reads fail return empty texts, and this is not " \
    "logged again until a lookup succeeds. Check the disk or the network share that holds the file."

const char ANSWERS_FROM_OPEN_FILE[] = "from the file opened before";
const char ANSWERS_EMPTY[] = "empty texts";

uint64_t MonotonicMilliseconds()
{
#if defined(_WIN32)
    return GetTickCount64();
#else
    // Read through the kernel's shared page on x86 Linux, without a system
    // call, so that a lookup between two looks costs nothing more.
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
#endif
}

// Whether the file's own modification time says it has stood unchanged for
// the steady time: a file that stood still before any lookup came, on a
// quiet server, is taken up by the first lookup that looks, not by a look
// 2 seconds after it. A time ahead of the clock (another machine's, on a
// share) says nothing.
bool StoodStillByItsTime(const kvo::FileStamp &stamp)
{
#if defined(_WIN32)
    // 100-nanosecond ticks since 1601, the unit of the stamp's time.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ullNow = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    if (ullNow < stamp.ullModified) {
        return false;
    }
    const uint64_t ullAge = (ullNow - stamp.ullModified) / 10000u;
    const bool bCoarse = stamp.ullModified % 10000000u == 0;
#else
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) {
        return false;
    }
    const uint64_t ullNowNanoseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    const uint64_t ullModifiedNanoseconds = stamp.ullModified * 1000000000u + stamp.ulModifiedFraction;
    if (ullNowNanoseconds < ullModifiedNanoseconds) {
        return false;
    }
    const uint64_t ullAge = (ullNowNanoseconds - ullModifiedNanoseconds) / 1000000u;
    const bool bCoarse = stamp.ulModifiedFraction == 0;
#endif
    return ullAge >= STEADY_MILLISECONDS + (bCoarse ? COARSE_TIME_MARGIN_MILLISECONDS : 0);
}

}  // namespace

bool CIpFinder::ReadyForLookup()
{
    // Only a load that found the file has a path to watch and a host to
    // tell; a native called without one answers from nothing, as before.
    if (m_szDatabasePath[0] != '\0' && g_pSM != NULL) {
        const uint64_t ullNow = MonotonicMilliseconds();
        if (ullNow >= m_ullNextLook) {
            m_ullNextLook = ullNow + LOOK_INTERVAL_MILLISECONDS;
            WatchDatabase(ullNow);
        }
    }
    return IsOpen();
}

void CIpFinder::WatchFromOpen(DatabaseStatus::OpenedBy eBy)
{
    const uint64_t ullNow = MonotonicMilliseconds();
    m_eOpenedBy = eBy;
    m_tOpened = time(NULL);
    m_ullOpenedAt = ullNow;
    m_bOpenIdentified = IdentifyStream(&m_openIdentity, &m_seenStamp);
    m_seenIdentity = m_openIdentity;
    m_bSeen = m_bOpenIdentified;
    m_ullSeenSince = ullNow;
    m_bRefused = false;
    m_bOpenFailureTold = false;
    m_bRemovalReported = false;
    m_bReadFailureReported = false;
    m_ullNextLook = ullNow + LOOK_INTERVAL_MILLISECONDS;
}

void CIpFinder::NoteLookupReads()
{
    if (!ReadFailed()) {
        m_bReadFailureReported = false;
        return;
    }
    ++m_ullFailedLookups;
    // A failing disk fails lookup after lookup: one line tells the admin.
    if (m_bReadFailureReported || g_pSM == NULL) {
        return;
    }
    DescribeReadFailure(m_szReadFailure, sizeof(m_szReadFailure));
    g_pSM->LogError(myself, DATABASE_READ_FAILED_FORMAT, m_szDatabasePath, m_szReadFailure);
    m_bReadFailureReported = true;
}

void CIpFinder::NoteRefusal(const char *pszFault)
{
    snprintf(m_szRefusal, sizeof(m_szRefusal), "%s", pszFault);
    m_tRefused = time(NULL);
    m_ullRefusedAt = MonotonicMilliseconds();
    m_bEverRefused = true;
}

void CIpFinder::GetStatus(DatabaseStatus &status) const
{
    const uint64_t ullNow = MonotonicMilliseconds();
    status.pszPath = m_szDatabasePath;
    status.bOpen = IsOpen();
    status.eOpenedBy = m_eOpenedBy;
    status.tOpened = m_tOpened;
    // The clock cannot run back, but a reading that failed is 0.
    status.ullOpenedMillisecondsAgo = ullNow >= m_ullOpenedAt ? ullNow - m_ullOpenedAt : 0;
    status.eClosedBy = m_eClosedBy;
    status.bPathRemoved = m_bRemovalReported;
    status.bReadsFailing = m_bReadFailureReported;
    status.pszReadFailure = m_szReadFailure;
    status.bRefused = m_bEverRefused;
    status.pszRefusal = m_szRefusal;
    status.tRefused = m_tRefused;
    status.ullRefusedMillisecondsAgo = ullNow >= m_ullRefusedAt ? ullNow - m_ullRefusedAt : 0;
    status.ullLookups = m_ullLookups;
    status.ullFailedLookups = m_ullFailedLookups;
}

void CIpFinder::CloseChangedStream()
{
    // Old and new bytes mixed would give wrong texts, not merely none.
    Close();
    m_eClosedBy = DatabaseStatus::CLOSED_CHANGED_ON_DISK;
    m_bSeen = false;
    if (g_pSM != NULL) {
        g_pSM->LogError(myself, DATABASE_CHANGED_FORMAT, m_szDatabasePath);
    }
}

bool CIpFinder::AnswerStands()
{
    if (!StreamChangedSinceOpen()) {
        return true;
    }
    CloseChangedStream();
    return false;
}

void CIpFinder::WatchDatabase(uint64_t ullNow)
{
    if (IsOpen() && StreamChangedSinceOpen()) {
        CloseChangedStream();
    }
    const char *pszMeanwhile = IsOpen() ? ANSWERS_FROM_OPEN_FILE : ANSWERS_EMPTY;

    kvo::FileIdentity identity;
    kvo::FileStamp stamp;
    const kvo::PathState state = kvo::StatOfPath(m_szDatabasePath, &identity, &stamp);
    if (state == kvo::PATH_MISSING) {
        if (!m_bRemovalReported) {
            g_pSM->LogError(myself, DATABASE_REMOVED_FORMAT, m_szDatabasePath, pszMeanwhile);
            m_bRemovalReported = true;
        }
        m_bSeen = false;
        return;
    }
    if (state != kvo::PATH_FILE) {
        return;  // the system cannot tell now; the next look asks again
    }
    m_bRemovalReported = false;
    if (m_bRefused && kvo::SameIdentity(identity, m_refusedIdentity) && kvo::SameStamp(stamp, m_refusedStamp)) {
        return;
    }
    const bool bOpenedFile = m_bOpenIdentified && kvo::SameIdentity(identity, m_openIdentity);
    if (bOpenedFile && IsOpen()) {
        return;  // the file the stream reads, as it was
    }
    // A new file at the path, or the closed file written over in place: it
    // is taken up once it stands still. A file renamed over the path is
    // whole as it arrives, but so is not one that a download or a plain cp
    // writes there under a new name; meanwhile a stream that is open goes
    // on answering.
    if (!m_bSeen || !kvo::SameIdentity(identity, m_seenIdentity) || !kvo::SameStamp(stamp, m_seenStamp)) {
        m_seenIdentity = identity;
        m_seenStamp = stamp;
        m_ullSeenSince = ullNow;
        m_bSeen = true;
    }
    if (ullNow - m_ullSeenSince >= STEADY_MILLISECONDS || StoodStillByItsTime(stamp)) {
        TakeUp(bOpenedFile ? DatabaseStatus::OPENED_BY_COPY_IN_PLACE : DatabaseStatus::OPENED_BY_RENAME);
    }
}

void CIpFinder::TakeUp(DatabaseStatus::OpenedBy eBy)
{
    const char *pszMeanwhile = IsOpen() ? ANSWERS_FROM_OPEN_FILE : ANSWERS_EMPTY;
    // Opened and checked on the side: the stream in use stays until the new
    // one has passed.
    CIpReader candidate;
    char szFault[IP_CHECK_FAULT_LENGTH];
    bool bSound = false;
    if (!candidate.Open(m_szDatabasePath)) {
        snprintf(szFault, sizeof(szFault), CANNOT_OPEN_FAULT, OpenFailureReason(m_szDatabasePath, errno));
        // Not refused: what kept it from opening (its permissions, the
        // process's descriptors, the disk) heals without changing the file's
        // identity, size or time, so every look tries it again. The admin
        // hears of it once while the file and the reason stay as they were.
        kvo::FileIdentity identity;
        kvo::FileStamp stamp;
        const bool bKnown = kvo::StatOfPath(m_szDatabasePath, &identity, &stamp) == kvo::PATH_FILE;
        const bool bTold = m_bOpenFailureTold && bKnown && kvo::SameIdentity(identity, m_refusedIdentity) &&
                           kvo::SameStamp(stamp, m_refusedStamp) && strcmp(szFault, m_szRefusal) == 0;
        m_bRefused = false;
        m_refusedIdentity = identity;
        m_refusedStamp = stamp;
        m_bOpenFailureTold = bKnown;
        if (bTold) {
            return;
        }
    } else {
        m_bOpenFailureTold = false;
        // Refused as it is now: it is tried again once it changes.
        m_bRefused = candidate.IdentifyStream(&m_refusedIdentity, &m_refusedStamp);
        bSound = candidate.CheckAnswerable(szFault, sizeof(szFault));
    }
    if (!bSound) {
        NoteRefusal(szFault);
        if (!IsOpen()) {
            m_eClosedBy = DatabaseStatus::CLOSED_REFUSED;
        }
        g_pSM->LogError(myself, DATABASE_REFUSED_FORMAT, m_szDatabasePath, szFault, pszMeanwhile);
        return;
    }
    Adopt(candidate.Release());
    WatchFromOpen(eBy);
    CByteString country;
    CByteString location;
    GetLastRecord(country, location);
    const char *pszEdition = ANSIToUTF8(location.data(), location.size());
    g_pSM->LogMessage(myself, DATABASE_TAKEN_UP_FORMAT, m_szDatabasePath, static_cast<unsigned int>(RecordCount()),
                      pszEdition != NULL ? pszEdition : "");
}
