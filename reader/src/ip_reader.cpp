// Reading the database: header, numbers and texts at absolute offsets, the
// binary search of the index, and the resolution of a data record through
// its redirections.

#include "ip_reader.h"

#include "file_io.h"
#include "ip_check.h"

CIpReader::CIpReader() : m_fpIpDataFile(NULL), m_indexStart(0), m_indexEnd(0), m_openStamp(), m_bStamped(false) {}

CIpReader::CIpReader(const char *pszFileName)
    : m_fpIpDataFile(NULL), m_indexStart(0), m_indexEnd(0), m_openStamp(), m_bStamped(false)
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
    m_indexStart = GetValue4(HEADER_FIRST_INDEX);
    m_indexEnd = GetValue4(HEADER_LAST_INDEX);
    return true;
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
        if (kvo::ReadBytes(aSkipped, nSkip, m_fpIpDataFile) == nSkip) {
            return true;
        }
        // The file ends before the offset: seek as usual, so that the
        // stream stands past the end and reads nothing there.
    }
    if (kvo::SeekAbsolute(m_fpIpDataFile, ulOffset)) {
        return true;
    }
    // An offset the platform refuses to position at reads as end of file.
    clearerr(m_fpIpDataFile);
    return false;
}

uint32_t CIpReader::ReadNumber(uint32_t ulOffset, int nBytes) const
{
    unsigned char aBytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (SeekTo(ulOffset)) {
        // Bytes past the end of the file keep their 0xFF.
        kvo::ReadBytes(aBytes, static_cast<size_t>(nBytes), m_fpIpDataFile);
    }
    uint32_t ulValue = 0;
    for (int i = nBytes - 1; i >= 0; --i) {
        ulValue = (ulValue << 8) | aBytes[i];
    }
    return ulValue;
}

int CIpReader::ReadFieldMode(uint32_t ulOffset) const
{
    if (!SeekTo(ulOffset)) {
        return 0xFF;
    }
    int nChar = kvo::GetByte(m_fpIpDataFile);
    if (nChar == EOF) {
        // A byte that cannot be read is no mode byte, and nothing is there
        // to step back over.
        return 0xFF;
    }
    if (nChar != REDIRECT_MODE_1 && nChar != REDIRECT_MODE_2) {
        // The byte begins the text: reading it from here needs no seek.
        kvo::UngetByte(m_fpIpDataFile, nChar);
    }
    return nChar;
}

uint32_t CIpReader::GetValue3(uint32_t indexStart) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    return ReadNumber(indexStart, OFFSET_LENGTH);
}

uint32_t CIpReader::GetValue4(uint32_t indexStart) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    return ReadNumber(indexStart, IP_LENGTH);
}

uint32_t CIpReader::GetString(CByteString &str, uint32_t indexStart) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    str.clear();
    uint32_t ulCount = 1;
    if (!SeekTo(indexStart)) {
        return ulCount;
    }
    // End of file ends the text as its terminator would, so a damaged file
    // can never make a text longer than the file. A run longer than the
    // string keeps is cut there but counted whole: the location field that
    // follows stays where the file puts it.
    for (int nChar = kvo::GetByte(m_fpIpDataFile); nChar != 0 && nChar != EOF;
         nChar = kvo::GetByte(m_fpIpDataFile)) {
        str.push_back(static_cast<char>(nChar));
        ++ulCount;
    }
    return ulCount;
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
    // In the file's order: the start address, the data offset beside it,
    // then the end address where that offset leads.
    record.ipValueStart = GetValue4(ulIndexOffset);
    record.ulRecordOffset = GetValue3(ulIndexOffset + IP_LENGTH);
    record.ipValueEnd = GetValue4(record.ulRecordOffset);
    return true;
}

uint32_t CIpReader::SearchIp(uint32_t ipValue, uint32_t indexStart, uint32_t indexEnd) const
{
    if (m_fpIpDataFile == NULL) {
        return 0;
    }
    IndexBounds(indexStart, indexEnd);

    // The span always shrinks, so any bounds end the loop, even reversed
    // ones; the wrap of indexMid past 2^32 then ends it as well.
    const uint32_t ulStep = 2 * INDEX_LENGTH;
    uint32_t indexLeft = indexStart;
    uint32_t indexRight = indexEnd;
    uint32_t indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    do {
        uint32_t ulIpHeader = GetValue4(indexMid);
        if (ipValue < ulIpHeader) {
            indexRight = indexMid;
        } else {
            indexLeft = indexMid;
        }
        indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    } while (indexLeft < indexMid);
    return indexMid;
}

void CIpReader::ReadLocation(uint32_t ulField, CByteString &strLocation) const
{
    int nMode = ReadFieldMode(ulField);
    if (nMode == REDIRECT_MODE_1 || nMode == REDIRECT_MODE_2) {
        ulField = GetValue3(ulField + 1);
    }
    GetString(strLocation, ulField);
}

void CIpReader::ReadRedirectedCountry(uint32_t ulCountryOffset, uint32_t ulLocationField,
                                      CByteString &strCountry, CByteString &strLocation) const
{
    // The stream stands at the location field, and the country text lies
    // elsewhere: the location goes first, so that the stream need not come
    // back for it. Both texts come from the same offsets in either order;
    // only a caller that passes one string for both sees the order, and
    // gets the format's own, the country first.
    if (&strCountry == &strLocation) {
        GetString(strCountry, ulCountryOffset);
        ReadLocation(ulLocationField, strLocation);
        return;
    }
    ReadLocation(ulLocationField, strLocation);
    GetString(strCountry, ulCountryOffset);
}

void CIpReader::GetAddressByOffset(uint32_t ulOffset, CByteString &strCountry,
                                   CByteString &strLocation) const
{
    if (m_fpIpDataFile == NULL) {
        return;
    }
    // The country field follows the end address; its first byte decides
    // where both texts stand.
    const uint32_t ulField = ulOffset + IP_LENGTH;
    const int nMode = ReadFieldMode(ulField);
    if (nMode == REDIRECT_MODE_1) {
        // Both fields stand at the target, which is followed only this once:
        // there, REDIRECT_MODE_1 is a text's first byte.
        const uint32_t ulTarget = GetValue3(ulField + 1);
        if (ReadFieldMode(ulTarget) == REDIRECT_MODE_2) {
            ReadRedirectedCountry(GetValue3(ulTarget + 1), ulTarget + REDIRECT_LENGTH, strCountry, strLocation);
        } else {
            ReadLocation(ulTarget + GetString(strCountry, ulTarget), strLocation);
        }
    } else if (nMode == REDIRECT_MODE_2) {
        ReadRedirectedCountry(GetValue3(ulField + 1), ulField + REDIRECT_LENGTH, strCountry, strLocation);
    } else {
        ReadLocation(ulField + GetString(strCountry, ulField), strLocation);
    }
}

void CIpReader::GetAddressByIp(uint32_t ipValue, CByteString &strCountry,
                               CByteString &strLocation) const
{
    uint32_t ulIndexOffset = SearchIp(ipValue, 0, 0);
    uint32_t ulRecordOffset = GetValue3(ulIndexOffset + IP_LENGTH);
    GetAddressByOffset(ulRecordOffset, strCountry, strLocation);
}
