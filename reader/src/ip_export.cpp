// Writing a run of index records, resolved to their texts, as tab-separated
// lines: start address, end address, country text, location text.

#include <string.h>

#include "ip_reader.h"
#include "file_io.h"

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

// The export's sink for a stream; like the rest of the export, it does not
// report a failed write.
void WriteToStream(void *pContext, const char *pBytes, size_t nLength)
{
    fwrite(pBytes, 1, nLength, static_cast<FILE *>(pContext));
}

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
    if (m_fpIpDataFile == NULL || pszFileName == NULL) {
        return 0;
    }
    FILE *fpOut = fopen(pszFileName, "wb");
    if (fpOut == NULL) {
        return 0;
    }
    IndexBounds(indexStart, indexEnd);
    // No index record lies beyond the file: a damaged header that claims
    // billions of records must not keep the export writing garbage lines.
    const uint32_t ulFileSize = FileSize(m_fpIpDataFile);
    if (indexEnd > ulFileSize) {
        indexEnd = ulFileSize;
    }

    IndexRecord record;
    CByteString strCountry;
    CByteString strLocation;
    uint32_t ulCount = 0;
    for (uint32_t i = indexStart; i < indexEnd;) {
        ReadIndexRecord(i, record);
        GetAddressByOffset(record.ulRecordOffset, strCountry, strLocation);
        WriteExportLine(record, strCountry.data(), strCountry.size(), strLocation.data(), strLocation.size(),
                        WriteToStream, fpOut);
        ++ulCount;

        // Stop rather than let the offset wrap past 2^32 back into the index.
        if (indexEnd - i <= static_cast<uint32_t>(INDEX_LENGTH)) {
            break;
        }
        i += INDEX_LENGTH;
    }
    fclose(fpOut);
    return ulCount;
}

uint32_t CIpReader::OutputDataByIp(const char *pszFileName, uint32_t ipValueStart,
                                   uint32_t ipValueEnd) const
{
    uint32_t indexStart = SearchIp(ipValueStart, 0, 0);
    uint32_t indexEnd = SearchIp(ipValueEnd, 0, 0);
    return OutputData(pszFileName, indexStart, indexEnd);
}

uint32_t CIpReader::OutputDataByIp(const char *pszFileName, const char *pszStartIp,
                                   const char *pszEndIp) const
{
    if (!IsRightIpString(pszStartIp) || !IsRightIpString(pszEndIp)) {
        return 0;
    }
    return OutputDataByIp(pszFileName, IpString2IpValue(pszStartIp), IpString2IpValue(pszEndIp));
}
