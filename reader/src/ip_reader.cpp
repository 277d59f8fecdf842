// The format of the database: its header, the binary search of its index,
// and the resolution of a data record through its redirections, read from
// whatever source holds the bytes (database_bytes.h); the queries that
// answer from them.

#include "ip_reader.h"

#include <stdio.h>
#include <string.h>

#include "byte_sources.h"
#include "ip_check.h"
#include "read_query.h"

// Why CheckAnswerable refuses a file with a sound header.
#define INDEX_NOT_WRITTEN_FAULT \
    "its index records point into its header, as in a file whose records are not written yet"
#define CANNOT_READ_FAULT "it cannot be read: %s"

CIpReader::CIpReader()
    : m_fpIpDataFile(NULL), m_pbSpan(NULL), m_nSpan(0), m_bSpan(false), m_indexStart(0), m_indexEnd(0),
      m_openStamp(), m_bStamped(false), m_ullOpenSize(0), m_bOpenSized(false), m_bHeaderRead(false),
      m_bReadFailed(false), m_ullFailedAt(0), m_nReadError(0), m_nQueryDepth(0)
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
    DropSpan();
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

void CIpReader::DropSpan()
{
    m_pbSpan = NULL;
    m_nSpan = 0;
    m_bSpan = false;
}

bool CIpReader::AdoptBytes(const void *pBytes, size_t nBytes)
{
    if (pBytes == NULL && nBytes != 0) {
        return false;
    }
    Close();
    m_pbSpan = static_cast<const unsigned char *>(pBytes);
    m_nSpan = nBytes;
    m_bSpan = true;
    CReadQuery query(*this);  // reads the header
    return true;
}

uint32_t CIpReader::RecordCount() const
{
    if (!m_bHeaderRead) {
        CReadQuery query(*this);  // reads the header again
    }
    if (!IsOpen() || m_indexEnd < m_indexStart) {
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
    DropSpan();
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

void CIpReader::ReadHeader() const
{
    const uint32_t ulFirst = GetValue4(HEADER_FIRST_INDEX);
    const uint32_t ulLast = GetValue4(HEADER_LAST_INDEX);
    m_bHeaderRead = !m_bReadFailed;
    m_indexStart = ulFirst;
    m_indexEnd = ulLast;
}

bool CIpReader::CheckHeader(char *pszFault, size_t nMaxFault) const
{
    if (m_bSpan) {
        const size_t nHeader = m_nSpan < static_cast<size_t>(HEADER_LENGTH) ? m_nSpan : HEADER_LENGTH;
        return CheckIpDataHeader(m_pbSpan, nHeader, m_nSpan, pszFault, nMaxFault);
    }
    return CheckIpDataStream(m_fpIpDataFile, pszFault, nMaxFault);
}

bool CIpReader::CheckAnswerable(char *pszFault, size_t nMaxFault) const
{
    if (!CheckHeader(pszFault, nMaxFault)) {
        return false;
    }
    // Each query forgets the one before's failure: each is asked in turn.
    const uint32_t ulIndexStart = GetValue4(HEADER_FIRST_INDEX);
    bool bRead = !ReadFailed();
    const uint32_t ulIndexEnd = bRead ? GetValue4(HEADER_LAST_INDEX) : 0;
    bRead = bRead && !ReadFailed();
    IndexRecord first;
    IndexRecord last;
    bRead = bRead && ReadIndexRecord(ulIndexStart, first) && !ReadFailed();
    bRead = bRead && ReadIndexRecord(ulIndexEnd, last) && !ReadFailed();
    if (pszFault == NULL || nMaxFault == 0) {
        pszFault = NULL;
    }
    if (!bRead) {
        if (pszFault != NULL) {
            // Room for the reason within the fault's own length.
            char szReason[IP_CHECK_FAULT_LENGTH - sizeof(CANNOT_READ_FAULT)];
            DescribeReadFailure(szReason, sizeof(szReason));
            snprintf(pszFault, nMaxFault, CANNOT_READ_FAULT, szReason[0] != '\0' ? szReason : "it ends too soon");
        }
        return false;
    }
    const uint32_t aulAt[] = {ulIndexStart, ulIndexEnd};
    const IndexRecord *records[] = {&first, &last};
    for (int i = 0; i < 2; ++i) {
        const uint32_t ulData = records[i]->ulRecordOffset;
        if (DataOffsetInside(ulData, ulIndexStart)) {
            continue;
        }
        if (pszFault != NULL) {
            if (ulData < static_cast<uint32_t>(HEADER_LENGTH)) {
                snprintf(pszFault, nMaxFault, "%s", INDEX_NOT_WRITTEN_FAULT);
            } else {
                // Past the data area: a damaged index, in the words of the
                // full check, which lists the same record.
                const unsigned long long ullRecord = (aulAt[i] - ulIndexStart) / INDEX_LENGTH + 1ull;
                const int nPlace = snprintf(pszFault, nMaxFault, IP_CHECK_RECORD_FORMAT, ullRecord,
                                            static_cast<unsigned long long>(aulAt[i]));
                const size_t nAt = nPlace < 0 ? 0 : static_cast<size_t>(nPlace);
                if (nAt < nMaxFault) {
                    FormatDataOffsetOutside(pszFault + nAt, nMaxFault - nAt, ulData, ulIndexStart);
                }
            }
        }
        return false;
    }
    return true;
}

uint32_t CIpReader::GetValue3(uint32_t indexStart) const
{
    if (!IsOpen()) {
        return 0;
    }
    CReadQuery query(*this);
    uint32_t ulValue = 0;
    WithBytes(READS_DIRECT, [&](CDatabaseBytes &bytes) {
        ulValue = bytes.Number(CDatabaseBytes::PART_RECORDS, indexStart, OFFSET_LENGTH);
    });
    return query.Failed() ? 0 : ulValue;
}

uint32_t CIpReader::GetValue4(uint32_t indexStart) const
{
    if (!IsOpen()) {
        return 0;
    }
    CReadQuery query(*this);
    uint32_t ulValue = 0;
    WithBytes(READS_DIRECT, [&](CDatabaseBytes &bytes) {
        ulValue = bytes.Number(CDatabaseBytes::PART_RECORDS, indexStart, IP_LENGTH);
    });
    return query.Failed() ? 0 : ulValue;
}

uint32_t CIpReader::GetString(CByteString &str, uint32_t indexStart) const
{
    if (!IsOpen()) {
        return 0;
    }
    CReadQuery query(*this);
    uint32_t ulCount = 0;
    WithBytes(READS_DIRECT, [&](CDatabaseBytes &bytes) { ulCount = bytes.Text(str, indexStart); });
    if (query.Failed()) {
        str.clear();
        return 0;
    }
    return ulCount;
}

uint32_t CIpReader::ReadRun(uint32_t ulOffset, void *pBuffer, uint32_t ulCount) const
{
    if (!IsOpen() || pBuffer == NULL) {
        return 0;
    }
    CReadQuery query(*this);
    // No offset reaches 2^32.
    const uint32_t ulRoom = 0xFFFFFFFFu - ulOffset + 1u;  // 0 stands for 2^32
    if (ulRoom != 0 && ulCount > ulRoom) {
        ulCount = ulRoom;
    }
    uint32_t ulGot = 0;
    WithBytes(READS_DIRECT, [&](CDatabaseBytes &bytes) {
        ulGot = bytes.Copy(ulOffset, static_cast<unsigned char *>(pBuffer), ulCount);
    });
    return query.Failed() ? 0 : ulGot;
}

void CIpReader::IndexBounds(uint32_t &indexStart, uint64_t &indexEnd) const
{
    if (indexStart == 0) {
        indexStart = m_indexStart;
    }
    if (indexEnd == 0) {
        // Just past the last record, so that the last record is searched and
        // exported: 2^32 for an index that ends a file of 4 GiB.
        indexEnd = static_cast<uint64_t>(m_indexEnd) + INDEX_LENGTH;
    }
}

bool CIpReader::ReadIndexRecord(uint32_t ulIndexOffset, IndexRecord &record) const
{
    if (!IsOpen()) {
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
    if (!IsOpen()) {
        return 0;
    }
    CReadQuery query(*this);
    uint32_t ulIndexOffset = 0;
    WithBytes(READS_LOOKUP, [&](CDatabaseBytes &bytes) {
        ulIndexOffset = SearchIndex(bytes, ipValue, indexStart, indexEnd);
    });
    return query.Failed() ? 0 : ulIndexOffset;
}

uint32_t CIpReader::SearchIndex(CDatabaseBytes &bytes, uint32_t ipValue, uint32_t indexStart,
                                uint32_t indexEnd) const
{
    uint64_t ullEnd = indexEnd;
    IndexBounds(indexStart, ullEnd);

    // Modulo 2^32 by design: an end of 2^32 is 0 here, and the span
    // indexRight - indexLeft is still the index's length. The span always
    // shrinks, so any bounds end the loop, even reversed ones of a damaged
    // header; the wrap of indexMid past 2^32 then ends it as well.
    const uint32_t ulStep = 2 * INDEX_LENGTH;
    uint32_t indexLeft = indexStart;
    uint32_t indexRight = static_cast<uint32_t>(ullEnd);
    uint32_t indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    do {
        const uint32_t ulIpHeader = bytes.Probe(indexMid, indexLeft, indexRight);
        if (ipValue < ulIpHeader) {
            indexRight = indexMid;
        } else {
            indexLeft = indexMid;
        }
        indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    } while (indexLeft < indexMid);
    return indexMid;
}

void CIpReader::ReadLocation(CDatabaseBytes &bytes, uint32_t ulField, CByteString &strLocation) const
{
    const uint32_t ulMode = bytes.Number(CDatabaseBytes::PART_RECORDS, ulField, 1);
    if (ulMode == REDIRECT_MODE_1 || ulMode == REDIRECT_MODE_2) {
        ulField = bytes.Number(CDatabaseBytes::PART_RECORDS, ulField + 1, OFFSET_LENGTH);
    }
    bytes.Text(strLocation, ulField);
}

void CIpReader::ResolveRecord(CDatabaseBytes &bytes, uint32_t ulOffset, CByteString &strCountry,
                              CByteString &strLocation) const
{
    const CDatabaseBytes::Part RECORDS = CDatabaseBytes::PART_RECORDS;
    // The country field follows the end address; its first byte decides
    // where both texts stand.
    const uint32_t ulField = ulOffset + IP_LENGTH;
    uint32_t ulCountryOffset;
    uint32_t ulLocationField;
    const uint32_t ulMode = bytes.Number(RECORDS, ulField, 1);
    if (ulMode == REDIRECT_MODE_1) {
        // Both fields stand at the target, which is followed only this once:
        // there, REDIRECT_MODE_1 is a text's first byte.
        const uint32_t ulTarget = bytes.Number(RECORDS, ulField + 1, OFFSET_LENGTH);
        if (bytes.Number(RECORDS, ulTarget, 1) != REDIRECT_MODE_2) {
            ReadLocation(bytes, ulTarget + bytes.Text(strCountry, ulTarget), strLocation);
            return;
        }
        ulCountryOffset = bytes.Number(RECORDS, ulTarget + 1, OFFSET_LENGTH);
        ulLocationField = ulTarget + REDIRECT_LENGTH;
    } else if (ulMode == REDIRECT_MODE_2) {
        ulCountryOffset = bytes.Number(RECORDS, ulField + 1, OFFSET_LENGTH);
        ulLocationField = ulField + REDIRECT_LENGTH;
    } else {
        ReadLocation(bytes, ulField + bytes.Text(strCountry, ulField), strLocation);
        return;
    }

    // The country text lies elsewhere, and the location field beside the
    // record's bytes. Both texts come from the same offsets in either order;
    // only a caller that passes one string for both sees the order, and
    // gets the format's own, the country first.
    if (&strCountry == &strLocation) {
        bytes.Text(strCountry, ulCountryOffset);
        ReadLocation(bytes, ulLocationField, strLocation);
        return;
    }
    const uint32_t ulLocationMode = bytes.Number(RECORDS, ulLocationField, 1);
    if (ulLocationMode != REDIRECT_MODE_1 && ulLocationMode != REDIRECT_MODE_2) {
        // The location text is at hand: it goes first.
        bytes.Text(strLocation, ulLocationField);
        bytes.Text(strCountry, ulCountryOffset);
        return;
    }
    // Two texts elsewhere: in file order, so that a stream reads a short
    // step between them through instead of seeking.
    const uint32_t ulLocationOffset = bytes.Number(RECORDS, ulLocationField + 1, OFFSET_LENGTH);
    if (ulLocationOffset < ulCountryOffset) {
        bytes.Text(strLocation, ulLocationOffset);
        bytes.Text(strCountry, ulCountryOffset);
    } else {
        bytes.Text(strCountry, ulCountryOffset);
        bytes.Text(strLocation, ulLocationOffset);
    }
}

void CIpReader::GetAddressByOffset(uint32_t ulOffset, CByteString &strCountry,
                                   CByteString &strLocation) const
{
    if (!IsOpen()) {
        return;
    }
    CReadQuery query(*this);
    WithBytes(READS_LOOKUP,
              [&](CDatabaseBytes &bytes) { ResolveRecord(bytes, ulOffset, strCountry, strLocation); });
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
    if (!IsOpen()) {
        return;
    }
    CReadQuery query(*this);
    uint32_t ulIndexOffset = 0;
    IndexRecord record = {0, 0, 0};
    WithBytes(READS_LOOKUP, [&](CDatabaseBytes &bytes) {
        ulIndexOffset = SearchIndex(bytes, ipValue, 0, 0);
        const uint32_t ulRecordOffset = bytes.Number(CDatabaseBytes::PART_INDEX, ulIndexOffset + IP_LENGTH,
                                                     OFFSET_LENGTH);
        if (pRecord != NULL) {
            // As ReadIndexRecord reads them, while the search's bytes are at
            // hand: the start beside the offset, and the end where the
            // record begins, beside its fields.
            record.ipValueStart = bytes.Number(CDatabaseBytes::PART_INDEX, ulIndexOffset, IP_LENGTH);
            record.ulRecordOffset = ulRecordOffset;
            record.ipValueEnd = bytes.Number(CDatabaseBytes::PART_RECORDS, ulRecordOffset, IP_LENGTH);
        }
        ResolveRecord(bytes, ulRecordOffset, strCountry, strLocation);
    });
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
