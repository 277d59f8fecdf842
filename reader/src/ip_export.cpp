// Writing a run of index records, resolved to their texts, as tab-separated
// lines: start address, end address, country text, location text.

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

}  // namespace

uint32_t CIpReader::OutputData(const char *pszFileName, uint32_t indexStart, uint32_t indexEnd) const
{
    if (m_fpIpDataFile == NULL || pszFileName == NULL) {
        return 0;
    }
    FILE *fpOut = fopen(pszFileName, "wb");
    if (fpOut == NULL) {
        return 0;
    }
    if (indexStart == 0) {
        indexStart = m_indexStart;
    }
    if (indexEnd == 0) {
        // Just past the last record, so that the last record is written.
        indexEnd = m_indexEnd + static_cast<uint32_t>(INDEX_LENGTH);
    }
    // No index record lies beyond the file: a damaged header that claims
    // billions of records must not keep the export writing garbage lines.
    const uint32_t ulFileSize = FileSize(m_fpIpDataFile);
    if (indexEnd > ulFileSize) {
        indexEnd = ulFileSize;
    }

    char szStartIp[255];
    char szEndIp[255];
    CByteString strCountry;
    CByteString strLocation;
    uint32_t ulCount = 0;
    for (uint32_t i = indexStart; i < indexEnd;) {
        uint32_t ipValueStart = GetValue4(i);
        uint32_t ulRecordOffset = GetValue3(i + IP_LENGTH);
        uint32_t ipValueEnd = GetValue4(ulRecordOffset);
        IpValue2IpString(ipValueStart, szStartIp, sizeof(szStartIp));
        IpValue2IpString(ipValueEnd, szEndIp, sizeof(szEndIp));
        GetAddressByOffset(ulRecordOffset, strCountry, strLocation);

        fputs(szStartIp, fpOut);
        fputc('\t', fpOut);
        fputs(szEndIp, fpOut);
        fputc('\t', fpOut);
        fwrite(strCountry.data(), 1, strCountry.size(), fpOut);
        fputc('\t', fpOut);
        fwrite(strLocation.data(), 1, strLocation.size(), fpOut);
        fputc('\n', fpOut);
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
