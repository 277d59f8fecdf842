// The dotted text form of addresses and the lookups keyed by it. The rules
// are deliberately loose (any count of components, any component value) and
// must stay exactly as they are: scripts rely on which texts are accepted.

#include <string.h>

#include "ip_reader.h"
#include "read_query.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal value of the digits in [pBeg, pEnd); saturates at 2^32 - 1.
uint32_t ComponentValue(const char *pBeg, const char *pEnd)
{
    const uint32_t ulMax = 0xFFFFFFFFu;
    uint32_t ulValue = 0;
    for (const char *p = pBeg; p < pEnd; ++p) {
        uint32_t ulDigit = static_cast<uint32_t>(*p - '0');
        if (ulValue > (ulMax - ulDigit) / 10) {
            return ulMax;
        }
        ulValue = ulValue * 10 + ulDigit;
    }
    return ulValue;
}

}  // namespace

// The reasons name the rule they break, the one rule the native, the
// console and the tools read address texts by, so that whoever is refused
// learns what is read.
#define KVO_IP_TEXT_RULE "an address is at least 7 characters of digits and dots, no two dots side by side, such as 192.168.0.1"

const char *CIpReader::IpTextRefusal(const char *pText, size_t nLen)
{
    if (pText == NULL || nLen <= 6) {
        return "it has fewer than 7 characters; " KVO_IP_TEXT_RULE;
    }
    for (size_t i = 0; i < nLen; ++i) {
        if (pText[i] != '.' && !IsDigit(pText[i])) {
            return "it holds a character other than a digit or a dot; " KVO_IP_TEXT_RULE;
        }
    }
    // Every dot needs a digit beside it: on its inner side at either end of
    // the text, on both sides elsewhere. Among digits and dots alone that
    // is: no two dots side by side.
    for (size_t i = 0; i + 1 < nLen; ++i) {
        if (pText[i] == '.' && pText[i + 1] == '.') {
            return "it has two dots side by side; " KVO_IP_TEXT_RULE;
        }
    }
    return NULL;
}

bool CIpReader::IsRightIpString(const char *pszIp) const
{
    return pszIp != NULL && IpTextRefusal(pszIp, strlen(pszIp)) == NULL;
}

uint32_t CIpReader::IpString2IpValue(const char *pszIp) const
{
    if (!IsRightIpString(pszIp)) {
        return 0;
    }
    // Each component adds to the value and is shifted up one byte per
    // component that follows; extra leading components fall off the top.
    uint32_t ulIp = 0;
    const char *pBeg = pszIp;
    const char *pPos = strchr(pBeg, '.');
    while (pPos != NULL) {
        ulIp += ComponentValue(pBeg, pPos);
        ulIp <<= 8;
        pBeg = pPos + 1;
        pPos = strchr(pBeg, '.');
    }
    ulIp += ComponentValue(pBeg, pBeg + strlen(pBeg));
    return ulIp;
}

void CIpReader::IpValue2IpString(uint32_t ipValue, char *pszIpAddress, int nMaxCount) const
{
    if (pszIpAddress == NULL || nMaxCount < 1) {
        return;
    }
    // As snprintf's "%lu.%lu.%lu.%lu" would write it, cut to the buffer, but
    // by hand: the export writes two addresses a line, and the formatted
    // print costs several times the rest of the line.
    char szText[16];  // "255.255.255.255"
    size_t nLength = 0;
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        const unsigned int uPart = (ipValue >> nShift) & 0xFFu;
        if (uPart >= 100) {
            szText[nLength++] = static_cast<char>('0' + uPart / 100);
        }
        if (uPart >= 10) {
            szText[nLength++] = static_cast<char>('0' + uPart / 10 % 10);
        }
        szText[nLength++] = static_cast<char>('0' + uPart % 10);
        szText[nLength++] = nShift > 0 ? '.' : '\0';
    }
    const size_t nCopy = nLength <= static_cast<size_t>(nMaxCount) ? nLength : static_cast<size_t>(nMaxCount);
    memcpy(pszIpAddress, szText, nCopy);
    pszIpAddress[nMaxCount - 1] = '\0';
}

uint32_t CIpReader::SearchIp(const char *pszIp, uint32_t indexStart, uint32_t indexEnd) const
{
    CReadQuery query(*this);
    if (!IsRightIpString(pszIp)) {
        return 0;
    }
    return SearchIp(IpString2IpValue(pszIp), indexStart, indexEnd);
}

void CIpReader::GetAddressByIp(const char *pszIp, CByteString &strCountry, CByteString &strLocation) const
{
    CReadQuery query(*this);
    if (!IsRightIpString(pszIp)) {
        return;
    }
    GetAddressByIp(IpString2IpValue(pszIp), strCountry, strLocation);
}
