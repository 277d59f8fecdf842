// Writing a run of index records, resolved to their texts, as tab-separated
// lines: start address, end address, country text, location text.

#include <string.h>

#include "ip_reader.h"
#include "file_io.h"
#include "read_query.h"
#include "read_window.h"

namespace {

// Size of the database file, or 0 when the stream cannot tell.
uint32_t FileSize(FILE *fp)
{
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
    return llSize > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(llSize);
}

// The export's sink for a stream; the export does not report a failed write,
// which the caller's stream keeps.
void WriteToStream(void *pContext, const char *pBytes, size_t nLength)
{
    fwrite(pBytes, 1, nLength, static_cast<FILE *>(pContext));
}

// The index goes through in runs of this many bytes, one read each.
const uint32_t EXPORT_INDEX_RUN = 1024;
// The data records and the texts they redirect to go through a few windows
// of this size: the records of consecutive index records mostly follow each
// other, and most redirects lead to a few texts near the start of the file
// or to a record just before. Many small windows make fewer calls per
// record than a few large ones (the sizes measured are in the developer
// guide), and seven of 1 KiB keep the export's stack at the lookup's 8 KiB.
const int EXPORT_DATA_WINDOWS = 7;
const uint32_t EXPORT_DATA_WINDOW = 1024;

}  // namespace

void CIpReader::WriteExportLine(const IndexRecord &record, const char *pCountry, size_t nCountry,
                                const char *pLocation, size_t nLocation, ExportLineSink pfnSink,
                                void *pContext) const
{
    char szStartIp[16];  // "255.255.255.255"
    char szEndIp[16];
    IpValue2IpString(record.ipValueStart, szStartIp, sizeof(szStartIp));
    IpValue2IpString(record.ipValueEnd, szEndIp, sizeof(szEndIp));
    pfnSink(pContext, szStartIp, strlen(szStartIp));
    pfnSink(pContext, "\t", 1);
    pfnSink(pContext, szEndIp, strlen(szEndIp));
    pfnSink(pContext, "\t", 1);
    pfnSink(pContext, pCountry, nCountry);
    pfnSink(pContext, "\t", 1);
    pfnSink(pContext, pLocation, nLocation);
    pfnSink(pContext, "\n", 1);
}

uint32_t CIpReader::OutputData(const char *pszFileName, uint32_t indexStart, uint32_t indexEnd) const
{
    CReadQuery query(*this);
    if (m_fpIpDataFile == NULL || pszFileName == NULL) {
        return 0;
    }
    FILE *fpOut = fopen(pszFileName, "wb");
    if (fpOut == NULL) {
        return 0;
    }
    const uint32_t ulCount = OutputDataToStream(fpOut, indexStart, indexEnd);
    fclose(fpOut);
    return ulCount;
}

namespace {

struct StreamExport {
    const CIpReader *pReader;
    FILE *fpOut;
};

bool WriteRecordLine(void *pContext, const IndexRecord &record, const CByteString &strCountry,
                     const CByteString &strLocation)
{
    const StreamExport *pExport = static_cast<const StreamExport *>(pContext);
    pExport->pReader->WriteExportLine(record, strCountry.data(), strCountry.size(), strLocation.data(),
                                      strLocation.size(), WriteToStream, pExport->fpOut);
    return true;
}

}  // namespace

uint32_t CIpReader::OutputDataToStream(FILE *fpOut, uint32_t indexStart, uint32_t indexEnd) const
{
    CReadQuery query(*this);
    if (fpOut == NULL) {
        return 0;
    }
    StreamExport context = {this, fpOut};
    return ExportRecords(WriteRecordLine, &context, indexStart, indexEnd);
}

uint32_t CIpReader::ExportRecords(ExportRecordSink pfnSink, void *pContext, uint32_t indexStart,
                                  uint32_t indexEnd) const
{
    CReadQuery query(*this);
    if (m_fpIpDataFile == NULL || pfnSink == NULL || query.Failed()) {
        return 0;
    }
    IndexBounds(indexStart, indexEnd);
    // No index record lies beyond the file: a damaged header that claims
    // billions of records must not keep the export writing garbage lines.
    // The file as it was opened: one cut short since then fails its reads
    // rather than end the export early as if it were whole.
    uint32_t ulFileSize = 0xFFFFFFFFu;
    if (!m_bOpenSized) {
        ulFileSize = FileSize(m_fpIpDataFile);
    } else if (m_ullOpenSize < ulFileSize) {
        ulFileSize = static_cast<uint32_t>(m_ullOpenSize);
    }
    if (indexEnd > ulFileSize) {
        indexEnd = ulFileSize;
    }

    unsigned char aIndexBytes[EXPORT_INDEX_RUN];
    CReadWindow indexWindow(aIndexBytes, sizeof(aIndexBytes));
    CWindowPool indexPool(indexWindow);
    unsigned char aDataBytes[EXPORT_DATA_WINDOWS][EXPORT_DATA_WINDOW];
    CReadWindow aDataWindows[EXPORT_DATA_WINDOWS] = {
        CReadWindow(aDataBytes[0], EXPORT_DATA_WINDOW), CReadWindow(aDataBytes[1], EXPORT_DATA_WINDOW),
        CReadWindow(aDataBytes[2], EXPORT_DATA_WINDOW), CReadWindow(aDataBytes[3], EXPORT_DATA_WINDOW),
        CReadWindow(aDataBytes[4], EXPORT_DATA_WINDOW), CReadWindow(aDataBytes[5], EXPORT_DATA_WINDOW),
        CReadWindow(aDataBytes[6], EXPORT_DATA_WINDOW),
    };
    static_assert(EXPORT_DATA_WINDOWS <= CWindowPool::MAX_WINDOWS, "the pool must take every window");
    CWindowPool dataPool(aDataWindows[0]);
    for (int n = 1; n < EXPORT_DATA_WINDOWS; ++n) {
        dataPool.Add(aDataWindows[n]);
    }

    IndexRecord record;
    CByteString strCountry;
    CByteString strLocation;
    uint32_t ulCount = 0;
    for (uint32_t i = indexStart; i < indexEnd;) {
        if (!indexWindow.Holds(i, INDEX_LENGTH)) {
            // The run up to the last record, as far as the window goes.
            uint64_t ullRun = static_cast<uint64_t>(indexEnd - i) + (INDEX_LENGTH - 1);
            if (ullRun > EXPORT_INDEX_RUN) {
                ullRun = EXPORT_INDEX_RUN;
            }
            FillWindow(indexWindow, i, static_cast<uint32_t>(ullRun), false);
        }
        // As ReadIndexRecord reads it, from the windows.
        record.ipValueStart = WindowNumber(indexPool, i, IP_LENGTH);
        record.ulRecordOffset = WindowNumber(indexPool, i + IP_LENGTH, OFFSET_LENGTH);
        record.ipValueEnd = WindowNumber(dataPool, record.ulRecordOffset, IP_LENGTH);
        ResolveRecord(dataPool, record.ulRecordOffset, strCountry, strLocation);
        if (query.Failed()) {
            return 0;  // no line of bytes that were never read
        }
        if (!pfnSink(pContext, record, strCountry, strLocation)) {
            break;
        }
        ++ulCount;

        // Stop rather than let the offset wrap past 2^32 back into the index.
        if (indexEnd - i <= static_cast<uint32_t>(INDEX_LENGTH)) {
            break;
        }
        i += INDEX_LENGTH;
    }
    return ulCount;
}

uint32_t CIpReader::OutputDataByIp(const char *pszFileName, uint32_t ipValueStart,
                                   uint32_t ipValueEnd) const
{
    CReadQuery query(*this);
    uint32_t indexStart = SearchIp(ipValueStart, 0, 0);
    uint32_t indexEnd = SearchIp(ipValueEnd, 0, 0);
    if (query.Failed()) {
        return 0;  // the file is left alone
    }
    return OutputData(pszFileName, indexStart, indexEnd);
}

uint32_t CIpReader::OutputDataByIp(const char *pszFileName, const char *pszStartIp,
                                   const char *pszEndIp) const
{
    CReadQuery query(*this);
    if (!IsRightIpString(pszStartIp) || !IsRightIpString(pszEndIp)) {
        return 0;
    }
    return OutputDataByIp(pszFileName, IpString2IpValue(pszStartIp), IpString2IpValue(pszEndIp));
}
