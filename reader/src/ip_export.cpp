// Writing a run of index records, resolved to their texts, as tab-separated
// lines: start address, end address, country text, location text.

#include <string.h>

#include "ip_reader.h"
#include "byte_sources.h"
#include "read_query.h"

namespace {

// The export's sink for a stream; the export does not report a failed write,
// which the caller's stream keeps.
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

uint32_t CIpReader::OutputData(const char *pszFileName, uint32_t indexStart, uint64_t indexEnd) const
{
    CReadQuery query(*this);
    if (!IsOpen() || pszFileName == NULL) {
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

uint32_t CIpReader::OutputDataToStream(FILE *fpOut, uint32_t indexStart, uint64_t indexEnd) const
{
    CReadQuery query(*this);
    if (fpOut == NULL) {
        return 0;
    }
    StreamExport context = {this, fpOut};
    return ExportRecords(WriteRecordLine, &context, indexStart, indexEnd);
}

uint32_t CIpReader::ExportRecords(ExportRecordSink pfnSink, void *pContext, uint32_t indexStart,
                                  uint64_t indexEnd) const
{
    CReadQuery query(*this);
    if (!IsOpen() || pfnSink == NULL || query.Failed()) {
        return 0;
    }
    IndexBounds(indexStart, indexEnd);
    uint32_t ulCount = 0;
    WithBytes(READS_EXPORT, [&](CDatabaseBytes &bytes) {
        // No index record lies beyond the file: a damaged header that claims
        // billions of records must not keep the export writing garbage lines.
        const uint64_t ullFileSize = bytes.End();
        if (indexEnd > ullFileSize) {
            indexEnd = ullFileSize;
        }
        IndexRecord record;
        CByteString strCountry;
        CByteString strLocation;
        // 64-bit, so that the walk ends at 2^32 rather than wrap there.
        for (uint64_t ullAt = indexStart; ullAt < indexEnd; ullAt += INDEX_LENGTH) {
            const uint32_t i = static_cast<uint32_t>(ullAt);
            bytes.IndexAhead(i, indexEnd);
            // As ReadIndexRecord reads it.
            record.ipValueStart = bytes.Number(CDatabaseBytes::PART_INDEX, i, IP_LENGTH);
            record.ulRecordOffset = bytes.Number(CDatabaseBytes::PART_INDEX, i + IP_LENGTH, OFFSET_LENGTH);
            record.ipValueEnd = bytes.Number(CDatabaseBytes::PART_RECORDS, record.ulRecordOffset, IP_LENGTH);
            ResolveRecord(bytes, record.ulRecordOffset, strCountry, strLocation);
            if (query.Failed()) {
                ulCount = 0;  // no line of bytes that were never read
                return;
            }
            if (!pfnSink(pContext, record, strCountry, strLocation)) {
                return;
            }
            ++ulCount;
        }
    });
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
