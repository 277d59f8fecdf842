// Reading the database: header, numbers and texts at absolute offsets, the
// binary search of the index, and the resolution of a data record through
// its redirections.

#include "ip_reader.h"

#include <errno.h>
#include <string.h>

#include "file_io.h"
#include "ip_check.h"
#include "number_text.h"
#include "read_query.h"
#include "read_window.h"

CIpReader::CIpReader()
    : m_fpIpDataFile(NULL), m_indexStart(0), m_indexEnd(0), m_openStamp(), m_bStamped(false), m_ullOpenSize(0),
      m_bOpenSized(false), m_bHeaderRead(false), m_bReadFailed(false), m_ullFailedAt(0), m_nReadError(0),
      m_nQueryDepth(0)
{
}

CIpReader::CIpReader(const char *pszFileName) : CIpReader()
{
    Open(pszFileName);
}

CIpReader::~CIpReader()
{
    Close();
}

void CIpReader::Close()
{
    if (m_fpIpDataFile != NULL) {
        fclose(m_fpIpDataFile);
        m_fpIpDataFile = NULL;
    }
    m_indexStart = 0;
    m_indexEnd = 0;
    m_bStamped = false;
    m_bOpenSized = false;
    m_bHeaderRead = false;
}

FILE *CIpReader::Release()
{
    FILE *fp = m_fpIpDataFile;
    m_fpIpDataFile = NULL;
    Close();
    return fp;
}

bool CIpReader::IdentifyStream(kvo::FileIdentity *pIdentity, kvo::FileStamp *pStamp) const
{
    return m_fpIpDataFile != NULL && kvo::IdentifyStream(m_fpIpDataFile, pIdentity, pStamp);
}

uint32_t CIpReader::RecordCount() const
{
    if (!m_bHeaderRead) {
        CReadQuery query(*this);  // reads the header again
    }
    if (m_fpIpDataFile == NULL || m_indexEnd < m_indexStart) {
        return 0;
    }
    return (m_indexEnd - m_indexStart) / INDEX_LENGTH + 1;
}

void CIpReader::GetLastRecord(CByteString &strCountry, CByteString &strLocation) const
{
    CReadQuery query(*this);
    IndexRecord record;
    ReadIndexRecord(m_indexEnd, record);
    GetAddressByOffset(record.ulRecordOffset, strCountry, strLocation);
}

bool CIpReader::Open(const char *pszFileName)
{
    // The header offsets stay as they were until a new header is read.
    if (m_fpIpDataFile != NULL) {
        fclose(m_fpIpDataFile);
        m_fpIpDataFile = NULL;
    }
    m_bStamped = false;
    if (pszFileName == NULL) {
        return false;
    }
    FILE *fp = fopen(pszFileName, "rb");
    if (fp == NULL) {
        return false;  // nothing after fopen: its errno is the caller's to read
    }
    return Adopt(fp);
}

bool CIpReader::Adopt(FILE *fp)
{
    if (fp == NULL) {
        return false;
    }
    if (m_fpIpDataFile != NULL) {
        fclose(m_fpIpDataFile);
    }
    m_fpIpDataFile = fp;
    m_bStamped = kvo::StampOfStream(m_fpIpDataFile, &m_openStamp);
    m_bOpenSized = m_bStamped;
    m_ullOpenSize = m_openStamp.ullSize;
    if (!m_bStamped) {
        // A stream the system has no file for (one over memory) may still
        // tell its size by a seek; a pipe cannot, and its end is its end.
        const long long llSize = kvo::SeekEnd(fp) ? kvo::Tell(fp) : -1;
        kvo::ClearError(fp);
        m_bOpenSized = llSize >= 0;
        m_ullOpenSize = m_bOpenSized ? static_cast<uint64_t>(llSize) : 0;
    }
    m_bHeaderRead = false;
    CReadQuery query(*this);  // reads the header, or fails as a query
    return true;
}

void CIpReader::ReadHeader() const
{
    const uint32_t ulFirst = GetValue4(HEADER_FIRST_INDEX);
    const uint32_t ulLast = GetValue4(HEADER_LAST_INDEX);
    m_bHeaderRead = !m_bReadFailed;
    m_indexStart = ulFirst;
    m_indexEnd = ulLast;
}

void CIpReader::NoteReadFailure(uint64_t ullAt, int nError) const
{
    if (m_bReadFailed) {
        return;  // the first failure is the one that tells
    }
    m_bReadFailed = true;
    m_ullFailedAt = ullAt;
    m_nReadError = nError;
}

void CIpReader::NoteShortRead(uint64_t ullAt) const
{
    if (kvo::HasError(m_fpIpDataFile)) {
        const int nError = errno;
        clearerr(m_fpIpDataFile);
        NoteReadFailure(ullAt, nError != 0 ? nError : EIO);
    } else if (m_bOpenSized && ullAt < m_ullOpenSize) {
        NoteReadFailure(ullAt, 0);
    }
}

void CIpReader::DescribeReadFailure(char *pszText, size_t nMaxText) const
{
    if (pszText == NULL || nMaxText == 0) {
        return;
    }
    pszText[0] = '\0';
    if (!m_bReadFailed) {
        return;
    }
    char szAt[20];
    const char *pszAt = kvo::Hex(m_ullFailedAt, szAt, sizeof(szAt));
    if (m_nReadError != 0) {
        snprintf(pszText, nMaxText, "read error at offset %s: %s", pszAt, strerror(m_nReadError));
    } else {
        char szSize[24];
        snprintf(pszText, nMaxText, "the file ends at offset %s, short of the %s bytes it had when it was opened",
                 pszAt, kvo::Decimal(m_ullOpenSize, szSize, sizeof(szSize)));
    }
    pszText[nMaxText - 1] = '\0';
}

bool CIpReader::CheckHeader(char *pszFault, size_t nMaxFault) const
{
    return CheckIpDataStream(m_fpIpDataFile, pszFault, nMaxFault);
}

bool CIpReader::StreamChangedSinceOpen() const
{
    if (m_fpIpDataFile == NULL || !m_bStamped) {
        return false;
    }
    kvo::FileStamp now;
    if (!kvo::StampOfStream(m_fpIpDataFile, &now)) {
        return false;
    }
    return !kvo::SameStamp(now, m_openStamp);
}

namespace {

// Forward steps shorter than this are read through instead of sought. The
// stream's buffer is commonly 4 KiB (glibc takes the file system's block size
// up to 8 KiB; the Windows C runtime takes 4 KiB), so such a step costs at
// most one read of the next block, and nothing when it stays in the buffer,
// where a seek costs a system call even inside the buffer (glibc re-seeks
// the descriptor) and a read of a whole block outside it.
const uint32_t SKIP_LIMIT = 4096;

// The block that the stream's buffer holds after a seek, as above.
const uint32_t STREAM_BLOCK = 4096;

// A lookup's window: two blocks. The search reads the index through the
// stream until its interval fits, then finishes in one read of it; each
// halving of the window would cost every lookup one more probe, a seek and
// a read.
const uint32_t SEARCH_WINDOW = 2 * STREAM_BLOCK;

}  // namespace

bool CIpReader::SeekTo(uint32_t ulOffset) const
{
    // Consecutive fields often follow each other; a seek would throw away
    // the stream's buffer state for nothing.
    long long llPos = kvo::Tell(m_fpIpDataFile);
    if (llPos == static_cast<long long>(ulOffset)) {
        return true;
    }
    if (llPos >= 0 && static_cast<long long>(ulOffset) > llPos &&
        static_cast<long long>(ulOffset) - llPos < static_cast<long long>(SKIP_LIMIT)) {
        // The skipped bytes are dropped at once; nothing outlives the call.
        unsigned char aSkipped[SKIP_LIMIT];
        size_t nSkip = static_cast<size_t>(static_cast<long long>(ulOffset) - llPos);
        const size_t nGot = kvo::ReadBytes(aSkipped, nSkip, m_fpIpDataFile);
        if (nGot == nSkip) {
            return true;
        }
        NoteShortRead(static_cast<uint64_t>(llPos) + nGot);
        // The file ends before the offset: seek as usual, so that the
        // stream stands past the end and reads nothing there.
    }
    if (kvo::SeekAbsolute(m_fpIpDataFile, ulOffset)) {
        return true;
    }
    // An offset the platform refuses to position at reads as end of file,
    // unless the file had bytes there.
    const int nError = errno;
    clearerr(m_fpIpDataFile);
    if (m_bOpenSized && ulOffset < m_ullOpenSize) {
        NoteReadFailure(ulOffset, nError != 0 ? nError : EIO);
    }
    return false;
}

size_t CIpReader::ReadAt(uint32_t ulOffset, unsigned char *pBuffer, size_t nCount) const
{
    if (!SeekTo(ulOffset)) {
        return 0;
    }
    const size_t nGot = kvo::ReadBytes(pBuffer, nCount, m_fpIpDataFile);
    if (nGot < nCount) {
        NoteShortRead(static_cast<uint64_t>(ulOffset) + nGot);
    }
    return nGot;
}

uint32_t CIpReader::ReadNumber(uint32_t ulOffset, int nBytes) const
{
    // Bytes past the end of the file keep their 0xFF.
    unsigned char aBytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ReadAt(ulOffset, aBytes, static_cast<size_t>(nBytes));
    uint32_t ulValue = 0;
    for (int i = nBytes - 1; i >= 0; --i) {
        ulValue = (ulValue << 8) | aBytes[i];
    }
    return ulValue;
}

uint32_t CIpReader::GetValue3(uint32_t indexStart) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    CReadQuery query(*this);
    const uint32_t ulValue = ReadNumber(indexStart, OFFSET_LENGTH);
    return query.Failed() ? 0 : ulValue;
}

uint32_t CIpReader::GetValue4(uint32_t indexStart) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    CReadQuery query(*this);
    const uint32_t ulValue = ReadNumber(indexStart, IP_LENGTH);
    return query.Failed() ? 0 : ulValue;
}

uint32_t CIpReader::GetString(CByteString &str, uint32_t indexStart) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    CReadQuery query(*this);
    str.clear();
    uint32_t ulCount = 1;
    if (SeekTo(indexStart)) {
        // End of file ends the text as its terminator would, so a damaged
        // file can never make a text longer than the file. A run longer than
        // the string keeps is cut there but counted whole: the location
        // field that follows stays where the file puts it.
        int nChar = kvo::GetByte(m_fpIpDataFile);
        for (; nChar != 0 && nChar != EOF; nChar = kvo::GetByte(m_fpIpDataFile)) {
            str.push_back(static_cast<char>(nChar));
            ++ulCount;
        }
        if (nChar == EOF) {
            NoteShortRead(static_cast<uint64_t>(indexStart) + (ulCount - 1));
        }
    }
    if (query.Failed()) {
        str.clear();
        return 0;
    }
    return ulCount;
}

uint32_t CIpReader::ReadRun(uint32_t ulOffset, void *pBuffer, uint32_t ulCount) const
{
    if (m_fpIpDataFile == NULL || pBuffer == NULL) {
        return 0;
    }
    CReadQuery query(*this);
    // No offset reaches 2^32.
    const uint32_t ulRoom = 0xFFFFFFFFu - ulOffset + 1u;  // 0 stands for 2^32
    if (ulRoom != 0 && ulCount > ulRoom) {
        ulCount = ulRoom;
    }
    const size_t nGot = ReadAt(ulOffset, static_cast<unsigned char *>(pBuffer), ulCount);
    return query.Failed() ? 0 : static_cast<uint32_t>(nGot);
}

namespace {

// Offsets are 32-bit: a run that would reach 2^32 goes on into bytes that do
// not exist, which no window stands for.
const uint64_t OFFSET_SPACE = 0x100000000ULL;

uint32_t NumberAt(const unsigned char *pBytes, int nBytes)
{
    uint32_t ulValue = 0;
    for (int i = nBytes - 1; i >= 0; --i) {
        ulValue = (ulValue << 8) | pBytes[i];
    }
    return ulValue;
}

}  // namespace

uint32_t CIpReader::CReadWindow::ReadOn(FILE *fp, uint32_t ulWant, uint32_t ulNeed)
{
    // In pieces smaller than the stream's buffer: a larger read goes past
    // the buffer straight into ours and leaves the stream's empty, and
    // glibc's next seek from an empty buffer reads twice where it would
    // read once.
    // Whole blocks from a block's start are the exception: glibc reads them
    // in one call, and its next seek, to a block's start as the windows
    // seek, reads nothing before the position.
    const bool bWholeBlocks =
        (ulStart + ulLength) % STREAM_BLOCK == 0 && ulWant % STREAM_BLOCK == 0 && ulWant > STREAM_BLOCK;
    const uint32_t ulPiece = bWholeBlocks ? ulWant : STREAM_BLOCK / 2;
    uint32_t ulGot = 0;
    while (ulGot < ulWant) {
        const uint32_t ulAsk = ulWant - ulGot < ulPiece ? ulWant - ulGot : ulPiece;
        const size_t nGot = kvo::ReadBytes(aBytes + ulLength + ulGot, ulAsk, fp);
        ulGot += static_cast<uint32_t>(nGot);
        if (nGot < ulAsk) {
            break;
        }
    }
    ulRead = ulLength + ulGot;
    if (ulRead >= ulNeed) {
        // Bytes wanted beyond the need were only taken because they were
        // there: a window that ends with the file ends where it does.
        ulLength = ulRead;
        return ulGot;
    }
    memset(aBytes + ulRead, 0xFF, ulNeed - ulRead);
    ulLength = ulNeed;
    return ulGot;
}

void CIpReader::ReadWindowOn(CReadWindow &window, uint32_t ulWant, uint32_t ulNeed) const
{
    const uint64_t ullFrom = static_cast<uint64_t>(window.ulStart) + window.ulLength;
    const uint32_t ulGot = window.ReadOn(m_fpIpDataFile, ulWant, ulNeed);
    if (ulGot < ulWant) {
        NoteShortRead(ullFrom + ulGot);
    }
}

bool CIpReader::StreamAtEnd(const CReadWindow &window) const
{
    // A window that the file ended inside stands for bytes the stream never
    // read: it cannot be read on.
    return window.ulRead == window.ulLength && window.ulLength > 0 &&
           kvo::Tell(m_fpIpDataFile) == static_cast<long long>(window.ulStart) + window.ulLength;
}

bool CIpReader::FillWindow(CReadWindow &window, uint32_t ulOffset, uint32_t ulCount, bool bWide) const
{
    const uint64_t ullCapacity = window.ulCapacity;
    const uint64_t ullNeedEnd = static_cast<uint64_t>(ulOffset) + ulCount;
    if (ulCount > ullCapacity || ullNeedEnd > OFFSET_SPACE) {
        return false;
    }
    if (window.Holds(ulOffset, ulCount)) {
        return true;
    }
    // A wide window ends where the stream's block does: those bytes are in
    // the stream's buffer already, or come in the one read that the need
    // costs anyway. 2^32 is a whole number of blocks.
    const uint64_t ullBlock = STREAM_BLOCK;
    uint64_t ullBlockEnd = (ullNeedEnd + ullBlock - 1) & ~(ullBlock - 1);
    // In a sound file the index ends the file: bytes wanted past it would
    // cost a read that finds the end of the file, and glibc then forgets
    // the stream's position, so that the next tell costs a system call.
    const uint64_t ullIndexEnd = static_cast<uint64_t>(m_indexEnd) + INDEX_LENGTH;
    if (ullBlockEnd > ullIndexEnd) {
        ullBlockEnd = ullIndexEnd > ullNeedEnd ? ullIndexEnd : ullNeedEnd;
    }

    const uint64_t ullEnd = static_cast<uint64_t>(window.ulStart) + window.ulLength;
    if (ulOffset >= window.ulStart && ullNeedEnd > ullEnd && ullNeedEnd - ullEnd <= ullCapacity &&
        StreamAtEnd(window)) {
        // A little further on: reading on costs nothing while the stream's
        // buffer holds the bytes, where a seek always costs a system call.
        if (ullNeedEnd - window.ulStart > ullCapacity) {
            // Only the bytes from ulOffset on stay of use.
            const uint64_t ullKeep = ulOffset < ullEnd ? ulOffset : ullEnd;
            const uint32_t ulDrop = static_cast<uint32_t>(ullKeep - window.ulStart);
            memmove(window.aBytes, window.aBytes + ulDrop, window.ulLength - ulDrop);
            window.ulStart = static_cast<uint32_t>(ullKeep);
            window.ulLength -= ulDrop;
            window.ulRead -= ulDrop;
        }
        uint64_t ullWantEnd = ullNeedEnd;
        if (bWide) {
            ullWantEnd = ullBlockEnd;
            if (ullWantEnd > window.ulStart + ullCapacity) {
                ullWantEnd = window.ulStart + ullCapacity;
            }
        }
        ReadWindowOn(window, static_cast<uint32_t>(ullWantEnd - ullEnd),
                     static_cast<uint32_t>(ullNeedEnd - window.ulStart));
        return true;
    }

    uint64_t ullFrom = ulOffset;
    uint64_t ullTo = ullNeedEnd;
    if (bWide) {
        // A seek makes the stream read from the start of the block around
        // the offset (glibc aligns it to its buffer's size): the bytes before
        // the offset come for free, and the fields of a record often lie
        // near each other. Where the stream already stands between the two,
        // the bytes before it would cost a seek back: the window starts there.
        ullFrom = ulOffset & ~(ullBlock - 1);
        const long long llPos = kvo::Tell(m_fpIpDataFile);
        if (llPos > static_cast<long long>(ullFrom) && llPos <= static_cast<long long>(ulOffset)) {
            ullFrom = static_cast<uint64_t>(llPos);
        }
        if (ullNeedEnd - ullFrom > ullCapacity) {
            ullFrom = ulOffset;
        }
        ullTo = ullBlockEnd;
        if (ullTo > ullFrom + ullCapacity) {
            ullTo = ullFrom + ullCapacity;
        }
    }
    window.ulStart = static_cast<uint32_t>(ullFrom);
    window.ulLength = 0;
    window.ulRead = 0;
    const uint32_t ulNeed = static_cast<uint32_t>(ullNeedEnd - ullFrom);
    if (!SeekTo(window.ulStart)) {
        memset(window.aBytes, 0xFF, ulNeed);
        window.ulLength = ulNeed;
        return true;
    }
    ReadWindowOn(window, static_cast<uint32_t>(ullTo - ullFrom), ulNeed);
    return true;
}

CIpReader::CReadWindow &CIpReader::PickWindow(CWindowPool &pool, uint32_t ulOffset, uint32_t ulCount) const
{
    // The window used last is the likeliest to hold the next run: a record's
    // fields follow each other.
    CReadWindow *pPick = pool.pLastPick;
    if (!pPick->Holds(ulOffset, ulCount)) {
        pPick = NULL;
    }
    for (int i = 0; i < pool.nCount && pPick == NULL; ++i) {
        if (pool.apWindows[i]->Holds(ulOffset, ulCount)) {
            pPick = pool.apWindows[i];
        }
    }
    const uint64_t ullNeedEnd = static_cast<uint64_t>(ulOffset) + ulCount;
    for (int i = 0; i < pool.nCount && pPick == NULL; ++i) {
        // A little past the window the stream stands after: read on.
        CReadWindow &w = *pool.apWindows[i];
        const uint64_t ullEnd = static_cast<uint64_t>(w.ulStart) + w.ulLength;
        if (ulOffset >= w.ulStart && ullNeedEnd > ullEnd && ullNeedEnd - ullEnd <= w.ulCapacity && StreamAtEnd(w)) {
            pPick = &w;
        }
    }
    if (pPick == NULL) {
        // The one used least recently, the first such.
        pPick = pool.apWindows[0];
        for (int i = 1; i < pool.nCount; ++i) {
            if (pool.apWindows[i]->ulLastUse < pPick->ulLastUse) {
                pPick = pool.apWindows[i];
            }
        }
    }
    pPick->ulLastUse = ++pool.ulClock;
    pool.pLastPick = pPick;
    return *pPick;
}

int CIpReader::WindowByte(CWindowPool &pool, uint32_t ulOffset) const
{
    // One byte always fits below 2^32.
    CReadWindow &window = PickWindow(pool, ulOffset, 1);
    FillWindow(window, ulOffset, 1, true);
    return window.aBytes[ulOffset - window.ulStart];
}

uint32_t CIpReader::WindowNumber(CWindowPool &pool, uint32_t ulOffset, int nBytes) const
{
    CReadWindow &window = PickWindow(pool, ulOffset, static_cast<uint32_t>(nBytes));
    if (!FillWindow(window, ulOffset, static_cast<uint32_t>(nBytes), true)) {
        // Runs past 2^32: the stream reads it.
        return ReadNumber(ulOffset, nBytes);
    }
    return NumberAt(window.aBytes + (ulOffset - window.ulStart), nBytes);
}

uint32_t CIpReader::WindowString(CWindowPool &pool, CByteString &str, uint32_t ulOffset) const
{
    str.clear();
    uint32_t ulCount = 1;
    uint32_t ulAt = ulOffset;
    for (;;) {
        CReadWindow &window = PickWindow(pool, ulAt, 1);
        FillWindow(window, ulAt, 1, true);
        const uint32_t ulFrom = ulAt - window.ulStart;
        if (ulFrom >= window.ulRead) {
            return ulCount;  // the file ends here, as a terminator would
        }
        const unsigned char *pText = window.aBytes + ulFrom;
        const uint32_t ulHeld = window.ulRead - ulFrom;
        const void *pZero = memchr(pText, 0, ulHeld);
        const uint32_t ulRun =
            pZero != NULL ? static_cast<uint32_t>(static_cast<const unsigned char *>(pZero) - pText) : ulHeld;
        // A run longer than the string keeps is cut there but counted whole.
        for (uint32_t i = 0; i < ulRun; ++i) {
            str.push_back(static_cast<char>(pText[i]));
        }
        ulCount += ulRun;
        if (pZero != NULL || window.ulRead < window.ulLength) {
            return ulCount;
        }
        const uint64_t ullNext = static_cast<uint64_t>(ulAt) + ulRun;
        if (ullNext >= OFFSET_SPACE) {
            // Only a file of 4 GiB and more gets here: the stream reads the
            // text again, whole, where the window cannot follow it.
            return GetString(str, ulOffset);
        }
        ulAt = static_cast<uint32_t>(ullNext);
    }
}

void CIpReader::IndexBounds(uint32_t &indexStart, uint32_t &indexEnd) const
{
    if (indexStart == 0) {
        indexStart = m_indexStart;
    }
    if (indexEnd == 0) {
        // Just past the last record, so that the last record is searched and
        // exported; wraps with a header that is damaged near 2^32.
        indexEnd = m_indexEnd + static_cast<uint32_t>(INDEX_LENGTH);
    }
}

bool CIpReader::ReadIndexRecord(uint32_t ulIndexOffset, IndexRecord &record) const
{
    if (m_fpIpDataFile == NULL) {
        record.ipValueStart = 0;
        record.ipValueEnd = 0;
        record.ulRecordOffset = 0;
        return false;
    }
    CReadQuery query(*this);
    // In the file's order: the start address, the data offset beside it,
    // then the end address where that offset leads.
    record.ipValueStart = GetValue4(ulIndexOffset);
    record.ulRecordOffset = GetValue3(ulIndexOffset + IP_LENGTH);
    record.ipValueEnd = GetValue4(record.ulRecordOffset);
    if (query.Failed()) {
        record.ipValueStart = 0;
        record.ipValueEnd = 0;
        record.ulRecordOffset = 0;
        return false;
    }
    return true;
}

uint32_t CIpReader::SearchIp(uint32_t ipValue, uint32_t indexStart, uint32_t indexEnd) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    CReadQuery query(*this);
    unsigned char aBytes[SEARCH_WINDOW];
    CReadWindow window(aBytes, sizeof(aBytes));
    const uint32_t ulIndexOffset = SearchIndex(window, ipValue, indexStart, indexEnd);
    return query.Failed() ? 0 : ulIndexOffset;
}

uint32_t CIpReader::SearchIndex(CReadWindow &window, uint32_t ipValue, uint32_t indexStart,
                                uint32_t indexEnd) const
{
    IndexBounds(indexStart, indexEnd);

    // The span always shrinks, so any bounds end the loop, even reversed
    // ones; the wrap of indexMid past 2^32 then ends it as well.
    const uint32_t ulStep = 2 * INDEX_LENGTH;
    uint32_t indexLeft = indexStart;
    uint32_t indexRight = indexEnd;
    uint32_t indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    do {
        const bool bForward = indexLeft <= indexRight;
        if (!window.Holds(indexMid, IP_LENGTH) && bForward &&
            indexRight - (indexLeft & ~(STREAM_BLOCK - 1)) <= window.ulCapacity - INDEX_LENGTH) {
            // Every probe left lies inside [indexLeft, indexRight), and so
            // does the record found, unless the span is shorter than one:
            // one read of the span, from the start of its first block,
            // serves the rest of the search and the record's offset. (Past
            // indexRight, the end of the file often lies.)
            const uint32_t ulSpan = indexRight - indexLeft;
            FillWindow(window, indexLeft, ulSpan > INDEX_LENGTH ? ulSpan : INDEX_LENGTH, true);
        }
        // Near the end the next probes often fall in the block that the
        // stream reads for this one anyway: the window keeps it.
        const bool bWide = bForward && indexRight - indexLeft <= 2 * window.ulCapacity;
        uint32_t ulIpHeader;
        if (FillWindow(window, indexMid, IP_LENGTH, bWide)) {
            ulIpHeader = NumberAt(window.aBytes + (indexMid - window.ulStart), IP_LENGTH);
        } else {
            ulIpHeader = ReadNumber(indexMid, IP_LENGTH);
        }
        if (ipValue < ulIpHeader) {
            indexRight = indexMid;
        } else {
            indexLeft = indexMid;
        }
        indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    } while (indexLeft < indexMid);
    return indexMid;
}

void CIpReader::WindowLocation(CWindowPool &pool, uint32_t ulField, CByteString &strLocation) const
{
    const int nMode = WindowByte(pool, ulField);
    if (nMode == REDIRECT_MODE_1 || nMode == REDIRECT_MODE_2) {
        ulField = WindowNumber(pool, ulField + 1, OFFSET_LENGTH);
    }
    WindowString(pool, strLocation, ulField);
}

void CIpReader::ResolveRecord(CWindowPool &pool, uint32_t ulOffset, CByteString &strCountry,
                              CByteString &strLocation) const
{
    // The country field follows the end address; its first byte decides
    // where both texts stand.
    const uint32_t ulField = ulOffset + IP_LENGTH;
    uint32_t ulCountryOffset;
    uint32_t ulLocationField;
    const int nMode = WindowByte(pool, ulField);
    if (nMode == REDIRECT_MODE_1) {
        // Both fields stand at the target, which is followed only this once:
        // there, REDIRECT_MODE_1 is a text's first byte.
        const uint32_t ulTarget = WindowNumber(pool, ulField + 1, OFFSET_LENGTH);
        if (WindowByte(pool, ulTarget) != REDIRECT_MODE_2) {
            WindowLocation(pool, ulTarget + WindowString(pool, strCountry, ulTarget), strLocation);
            return;
        }
        ulCountryOffset = WindowNumber(pool, ulTarget + 1, OFFSET_LENGTH);
        ulLocationField = ulTarget + REDIRECT_LENGTH;
    } else if (nMode == REDIRECT_MODE_2) {
        ulCountryOffset = WindowNumber(pool, ulField + 1, OFFSET_LENGTH);
        ulLocationField = ulField + REDIRECT_LENGTH;
    } else {
        WindowLocation(pool, ulField + WindowString(pool, strCountry, ulField), strLocation);
        return;
    }

    // The country text lies elsewhere, and the location field beside the
    // window's bytes. Both texts come from the same offsets in either order;
    // only a caller that passes one string for both sees the order, and
    // gets the format's own, the country first.
    if (&strCountry == &strLocation) {
        WindowString(pool, strCountry, ulCountryOffset);
        WindowLocation(pool, ulLocationField, strLocation);
        return;
    }
    const int nLocationMode = WindowByte(pool, ulLocationField);
    if (nLocationMode != REDIRECT_MODE_1 && nLocationMode != REDIRECT_MODE_2) {
        // The location text is at hand: it goes first.
        WindowString(pool, strLocation, ulLocationField);
        WindowString(pool, strCountry, ulCountryOffset);
        return;
    }
    // Two texts elsewhere: in file order, so that a short step between them
    // is read through instead of sought.
    const uint32_t ulLocationOffset = WindowNumber(pool, ulLocationField + 1, OFFSET_LENGTH);
    if (ulLocationOffset < ulCountryOffset) {
        WindowString(pool, strLocation, ulLocationOffset);
        WindowString(pool, strCountry, ulCountryOffset);
    } else {
        WindowString(pool, strCountry, ulCountryOffset);
        WindowString(pool, strLocation, ulLocationOffset);
    }
}

void CIpReader::GetAddressByOffset(uint32_t ulOffset, CByteString &strCountry,
                                   CByteString &strLocation) const
{
    if (m_fpIpDataFile == NULL) {
        return;
    }
    CReadQuery query(*this);
    unsigned char aBytes[SEARCH_WINDOW];
    CReadWindow window(aBytes, sizeof(aBytes));
    CWindowPool pool(window);
    ResolveRecord(pool, ulOffset, strCountry, strLocation);
    if (query.Failed()) {
        // Never pieced together from the bytes that were read.
        strCountry.clear();
        strLocation.clear();
    }
}

void CIpReader::GetAddressByIp(uint32_t ipValue, CByteString &strCountry,
                               CByteString &strLocation) const
{
    GetAddressByIp(ipValue, strCountry, strLocation, NULL, NULL);
}

void CIpReader::GetAddressByIp(uint32_t ipValue, CByteString &strCountry, CByteString &strLocation,
                               uint32_t *pulIndexOffset, IndexRecord *pRecord) const
{
    if (pulIndexOffset != NULL) {
        *pulIndexOffset = 0;
    }
    if (pRecord != NULL) {
        pRecord->ipValueStart = 0;
        pRecord->ipValueEnd = 0;
        pRecord->ulRecordOffset = 0;
    }
    if (m_fpIpDataFile == NULL) {
        return;
    }
    CReadQuery query(*this);
    // The search's window goes on to serve the record: the index record
    // found is in it, and the data record replaces it.
    unsigned char aBytes[SEARCH_WINDOW];
    CReadWindow window(aBytes, sizeof(aBytes));
    const uint32_t ulIndexOffset = SearchIndex(window, ipValue, 0, 0);
    CWindowPool pool(window);
    const uint32_t ulRecordOffset = WindowNumber(pool, ulIndexOffset + IP_LENGTH, OFFSET_LENGTH);
    IndexRecord record = {0, 0, 0};
    if (pRecord != NULL) {
        // As ReadIndexRecord reads them, while the window holds them: the
        // start beside the offset, still in the search's window, and the end
        // where the record begins, in the block its fields come from.
        record.ipValueStart = WindowNumber(pool, ulIndexOffset, IP_LENGTH);
        record.ulRecordOffset = ulRecordOffset;
        record.ipValueEnd = WindowNumber(pool, ulRecordOffset, IP_LENGTH);
    }
    ResolveRecord(pool, ulRecordOffset, strCountry, strLocation);
    if (query.Failed()) {
        // Never pieced together from the bytes that were read.
        strCountry.clear();
        strLocation.clear();
        return;
    }
    if (pulIndexOffset != NULL) {
        *pulIndexOffset = ulIndexOffset;
    }
    if (pRecord != NULL) {
        *pRecord = record;
    }
}
