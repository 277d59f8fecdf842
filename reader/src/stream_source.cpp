// The stream as the format's source: how the bytes are fetched (seeks, the
// stream's buffer, the windows of a query), and the notes of a read that
// failed. The format that asks for them is in ip_reader.cpp.

#include "stream_source.h"

#include <errno.h>
#include <string.h>

#include "file_io.h"
#include "number_text.h"
#include "read_query.h"

bool CIpReader::Adopt(FILE *fp)
{
    if (fp == NULL) {
        return false;
    }
    if (m_fpIpDataFile != NULL) {
        fclose(m_fpIpDataFile);
    }
    DropSpan();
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

bool CIpReader::IdentifyStream(kvo::FileIdentity *pIdentity, kvo::FileStamp *pStamp) const
{
    return m_fpIpDataFile != NULL && kvo::IdentifyStream(m_fpIpDataFile, pIdentity, pStamp);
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

void CIpReader::ClearStreamError() const
{
    if (m_fpIpDataFile != NULL) {
        kvo::ClearError(m_fpIpDataFile);
    }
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

// The export's index goes through in runs of this many bytes, one read each.
const uint32_t EXPORT_INDEX_RUN = 1024;
// The data records and the texts they redirect to go through a few windows
// of this size: the records of consecutive index records mostly follow each
// other, and most redirects lead to a few texts near the start of the file
// or to a record just before. Many small windows make fewer calls per
// record than a few large ones (the sizes measured are in the developer
// guide), and seven of 1 KiB keep the export's stack at the lookup's 8 KiB.
const int EXPORT_DATA_WINDOWS = 7;
const uint32_t EXPORT_DATA_WINDOW = 1024;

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
    return NumberAt(aBytes, nBytes);
}

uint64_t CIpReader::StreamEnd() const
{
    const uint64_t ullLimit = 0x100000000ull;
    // The file as it was opened: one cut short since then fails its reads
    // rather than end an export early as if it were whole.
    if (m_bOpenSized) {
        return m_ullOpenSize < ullLimit ? m_ullOpenSize : ullLimit;
    }
    // A stream that could not tell its size then: as it tells it now, or 0.
    FILE *fp = m_fpIpDataFile;
    long long llPos = kvo::Tell(fp);
    if (!kvo::SeekEnd(fp)) {
        clearerr(fp);
        return 0;
    }
    long long llSize = kvo::Tell(fp);
    if (llPos >= 0) {
        kvo::SeekAbsolute(fp, static_cast<uint32_t>(llPos));
    }
    if (llSize < 0) {
        return 0;
    }
    return static_cast<uint64_t>(llSize) < ullLimit ? static_cast<uint64_t>(llSize) : ullLimit;
}

uint32_t CIpReader::CStreamDirect::Number(Part, uint32_t ulOffset, int nBytes)
{
    return m_reader.ReadNumber(ulOffset, nBytes);
}

uint32_t CIpReader::CStreamDirect::Text(CByteString &str, uint32_t ulOffset)
{
    str.clear();
    uint32_t ulCount = 1;
    FILE *fp = m_reader.m_fpIpDataFile;
    if (m_reader.SeekTo(ulOffset)) {
        // End of file ends the text as its terminator would, so a damaged
        // file can never make a text longer than the file. A run longer than
        // the string keeps is cut there but counted whole: the location
        // field that follows stays where the file puts it.
        int nChar = kvo::GetByte(fp);
        for (; nChar != 0 && nChar != EOF; nChar = kvo::GetByte(fp)) {
            str.push_back(static_cast<char>(nChar));
            ++ulCount;
        }
        if (nChar == EOF) {
            m_reader.NoteShortRead(static_cast<uint64_t>(ulOffset) + (ulCount - 1));
        }
    }
    return ulCount;
}

uint32_t CIpReader::CStreamDirect::Copy(uint32_t ulOffset, unsigned char *pBuffer, uint32_t ulCount)
{
    return static_cast<uint32_t>(m_reader.ReadAt(ulOffset, pBuffer, ulCount));
}

uint32_t CIpReader::CStreamDirect::Probe(uint32_t ulOffset, uint32_t, uint32_t)
{
    return m_reader.ReadNumber(ulOffset, IP_LENGTH);
}

void CIpReader::CStreamDirect::IndexAhead(uint32_t, uint64_t) {}

uint64_t CIpReader::CStreamDirect::End()
{
    return m_reader.StreamEnd();
}

CIpReader::CStreamWindows::CStreamWindows(const CIpReader &reader, QueryReads eReads)
    : m_reader(reader), m_eReads(eReads), m_indexPool(m_aWindows[0]),
      m_recordPool(m_aWindows[eReads == READS_EXPORT ? 1 : 0])
{
    static_assert(SEARCH_WINDOW <= STACK_BYTES, "a lookup's window is the stack's bytes");
    static_assert(EXPORT_INDEX_RUN + EXPORT_DATA_WINDOWS * EXPORT_DATA_WINDOW <= STACK_BYTES,
                  "the export's windows share the stack's bytes");
    static_assert(1 + EXPORT_DATA_WINDOWS <= MAX_WINDOWS && EXPORT_DATA_WINDOWS <= CWindowPool::MAX_WINDOWS,
                  "every window has its place");
    if (eReads != READS_EXPORT) {
        m_aWindows[0] = CReadWindow(m_aBytes, SEARCH_WINDOW);
        return;
    }
    m_aWindows[0] = CReadWindow(m_aBytes, EXPORT_INDEX_RUN);
    for (int n = 0; n < EXPORT_DATA_WINDOWS; ++n) {
        m_aWindows[1 + n] = CReadWindow(m_aBytes + EXPORT_INDEX_RUN + n * EXPORT_DATA_WINDOW, EXPORT_DATA_WINDOW);
        if (n > 0) {
            m_recordPool.Add(m_aWindows[1 + n]);
        }
    }
}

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

void CIpReader::CStreamWindows::ReadWindowOn(CReadWindow &window, uint32_t ulWant, uint32_t ulNeed)
{
    const uint64_t ullFrom = static_cast<uint64_t>(window.ulStart) + window.ulLength;
    const uint32_t ulGot = window.ReadOn(m_reader.m_fpIpDataFile, ulWant, ulNeed);
    if (ulGot < ulWant) {
        m_reader.NoteShortRead(ullFrom + ulGot);
    }
}

bool CIpReader::CStreamWindows::StreamAtEnd(const CReadWindow &window) const
{
    // A window that the file ended inside stands for bytes the stream never
    // read: it cannot be read on.
    return window.ulRead == window.ulLength && window.ulLength > 0 &&
           kvo::Tell(m_reader.m_fpIpDataFile) == static_cast<long long>(window.ulStart) + window.ulLength;
}

bool CIpReader::CStreamWindows::FillWindow(CReadWindow &window, uint32_t ulOffset, uint32_t ulCount, bool bWide)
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
    const uint64_t ullIndexEnd = static_cast<uint64_t>(m_reader.m_indexEnd) + INDEX_LENGTH;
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
        const long long llPos = kvo::Tell(m_reader.m_fpIpDataFile);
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
    if (!m_reader.SeekTo(window.ulStart)) {
        memset(window.aBytes, 0xFF, ulNeed);
        window.ulLength = ulNeed;
        return true;
    }
    ReadWindowOn(window, static_cast<uint32_t>(ullTo - ullFrom), ulNeed);
    return true;
}

CIpReader::CReadWindow &CIpReader::CStreamWindows::PickWindow(CWindowPool &pool, uint32_t ulOffset,
                                                              uint32_t ulCount)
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

uint32_t CIpReader::CStreamWindows::Number(Part ePart, uint32_t ulOffset, int nBytes)
{
    CReadWindow &window = PickWindow(PoolFor(ePart), ulOffset, static_cast<uint32_t>(nBytes));
    if (!FillWindow(window, ulOffset, static_cast<uint32_t>(nBytes), true)) {
        // Runs past 2^32: the stream reads it.
        return m_reader.ReadNumber(ulOffset, nBytes);
    }
    return NumberAt(window.aBytes + (ulOffset - window.ulStart), nBytes);
}

uint32_t CIpReader::CStreamWindows::Text(CByteString &str, uint32_t ulOffset)
{
    str.clear();
    uint32_t ulCount = 1;
    uint32_t ulAt = ulOffset;
    CWindowPool &pool = PoolFor(PART_RECORDS);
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
            return m_reader.GetString(str, ulOffset);
        }
        ulAt = static_cast<uint32_t>(ullNext);
    }
}

uint32_t CIpReader::CStreamWindows::Copy(uint32_t ulOffset, unsigned char *pBuffer, uint32_t ulCount)
{
    return static_cast<uint32_t>(m_reader.ReadAt(ulOffset, pBuffer, ulCount));
}

uint32_t CIpReader::CStreamWindows::Probe(uint32_t ulOffset, uint32_t indexLeft, uint32_t indexRight)
{
    // The search's one window, which then goes on to serve the record: the
    // index record found is in it, and the data record replaces it.
    CReadWindow &window = m_aWindows[0];
    const bool bForward = indexLeft <= indexRight;
    if (!window.Holds(ulOffset, IP_LENGTH) && bForward &&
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
    if (FillWindow(window, ulOffset, IP_LENGTH, bWide)) {
        return NumberAt(window.aBytes + (ulOffset - window.ulStart), IP_LENGTH);
    }
    return m_reader.ReadNumber(ulOffset, IP_LENGTH);
}

void CIpReader::CStreamWindows::IndexAhead(uint32_t ulOffset, uint64_t indexEnd)
{
    CReadWindow &window = m_aWindows[0];
    if (m_eReads != READS_EXPORT || window.Holds(ulOffset, INDEX_LENGTH)) {
        return;
    }
    // The run up to the last record, as far as the window goes.
    uint64_t ullRun = indexEnd - ulOffset + (INDEX_LENGTH - 1);
    if (ullRun > EXPORT_INDEX_RUN) {
        ullRun = EXPORT_INDEX_RUN;
    }
    FillWindow(window, ulOffset, static_cast<uint32_t>(ullRun), false);
}

uint64_t CIpReader::CStreamWindows::End()
{
    return m_reader.StreamEnd();
}
