// Database text to UTF-8. The database's texts are GBK (a superset of
// GB2312) whatever the server's locale or code page is, so both builds name
// that encoding rather than the system's. This file is the one place where
// the two builds convert differently: iconv on Linux, which stops at what it
// cannot convert and cuts a long result to whole characters; the code page
// functions on Windows, which replace what they cannot map and refuse a
// result longer than 1023 bytes.

#include <string.h>

#include "ip_reader.h"

namespace {

const size_t BUFFER_SIZE = 1024;  // the result and its terminator

}  // namespace

#if defined(_WIN32)

#include <windows.h>

#include "gbk_code_page.h"

namespace {

char s_szOutput[BUFFER_SIZE];
WCHAR s_wszWide[BUFFER_SIZE];

}  // namespace

char *CIpReader::ANSIToUTF8(const char *lpString, size_t nSize)
{
    // The system calls refuse an empty source rather than convert it.
    if (nSize == 0) {
        s_szOutput[0] = '\0';
        return s_szOutput;
    }
    // Bytes that cannot be mapped become replacement characters (flags 0);
    // a UTF-8 form longer than 1023 bytes is refused rather than cut.
    int nSource = nSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nSize);
    int nUnits = MultiByteToWideChar(CP_GBK, 0, lpString, nSource, NULL, 0);
    if (nUnits > static_cast<int>(BUFFER_SIZE)) {
        return NULL;
    }
    nUnits = MultiByteToWideChar(CP_GBK, 0, lpString, nSource, s_wszWide, nUnits);
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, s_wszWide, nUnits, NULL, 0, NULL, NULL);
    if (nBytes >= static_cast<int>(BUFFER_SIZE)) {
        return NULL;
    }
    nBytes = WideCharToMultiByte(CP_UTF8, 0, s_wszWide, nUnits, s_szOutput, nBytes, NULL, NULL);
    s_szOutput[nBytes < 0 ? 0 : nBytes] = '\0';
    return s_szOutput;
}

bool CIpReader::CanConvertToUtf8()
{
    // Every system converts to UTF-8; the GBK side is what can be missing.
    return IsValidCodePage(CP_GBK) != 0;
}

size_t CIpReader::FindUnconvertible(const char *pText, size_t nSize)
{
    if (!CanConvertToUtf8()) {
        return nSize;
    }
    // A character at a time, as the code page cuts the text: a lead byte
    // and its trail, or one byte. ANSIToUTF8 asks for no such check, and
    // gets a replacement character where this one fails.
    WCHAR wszChar[2];
    for (size_t nAt = 0; nAt < nSize;) {
        const int nChar = IsDBCSLeadByteEx(CP_GBK, static_cast<BYTE>(pText[nAt])) && nAt + 1 < nSize ? 2 : 1;
        if (MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, pText + nAt, nChar, wszChar, 2) <= 0) {
            return nAt;
        }
        nAt += static_cast<size_t>(nChar);
    }
    return nSize;
}

#else

#include <errno.h>
#include <iconv.h>

namespace {

char s_szInput[BUFFER_SIZE];
char s_szOutput[BUFFER_SIZE];

// The names iconv is asked for, by the conversion and by its probe alike.
const char ICONV_TO[] = "utf-8";
const char ICONV_FROM[] = "GBK";

}  // namespace

bool CIpReader::CanConvertToUtf8()
{
    // glibc loads GBK from a module of its own (gconv's GBK.so), which a
    // trimmed system may lack; opening the converter is what fails then.
    iconv_t cd = iconv_open(ICONV_TO, ICONV_FROM);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(cd);
    return true;
}

size_t CIpReader::FindUnconvertible(const char *pText, size_t nSize)
{
    // Opened once: iconv_open costs more than converting a text does.
    static iconv_t s_cd = reinterpret_cast<iconv_t>(-1);
    if (s_cd == reinterpret_cast<iconv_t>(-1)) {
        s_cd = iconv_open(ICONV_TO, ICONV_FROM);
        if (s_cd == reinterpret_cast<iconv_t>(-1)) {
            return nSize;
        }
    }
    iconv(s_cd, NULL, NULL, NULL, NULL);
    // iconv reads its input through a pointer to non-const, and never
    // writes it.
    char *pIn = const_cast<char *>(pText);
    size_t nInLeft = nSize;
    while (nInLeft > 0) {
        char aOut[256];
        char *pOut = aOut;
        size_t nOutLeft = sizeof(aOut);
        // Where ANSIToUTF8's converter stops: an invalid or cut-off
        // sequence; a full buffer only asks for another.
        if (iconv(s_cd, &pIn, &nInLeft, &pOut, &nOutLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
            return nSize - nInLeft;
        }
    }
    return nSize;
}

char *CIpReader::ANSIToUTF8(const char *lpString, size_t nSize)
{
    memset(s_szOutput, 0, sizeof(s_szOutput));
    iconv_t cd = iconv_open(ICONV_TO, ICONV_FROM);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return s_szOutput;
    }

    // Both buffers keep a final zero byte, so whatever the converter
    // produced before it stopped is a terminated text.
    memset(s_szInput, 0, sizeof(s_szInput));
    size_t nCopy = 0;
    if (lpString != NULL) {
        while (nCopy < nSize && nCopy < BUFFER_SIZE - 1 && lpString[nCopy] != '\0') {
            ++nCopy;
        }
        memcpy(s_szInput, lpString, nCopy);
    }

    // The converter stops at the first invalid or cut-off sequence and at
    // the first character that no longer fits; what it wrote before stands.
    char *pIn = s_szInput;
    size_t nInLeft = nCopy;
    char *pOut = s_szOutput;
    size_t nOutLeft = BUFFER_SIZE - 1;
    iconv(cd, &pIn, &nInLeft, &pOut, &nOutLeft);
    iconv_close(cd);
    return s_szOutput;
}

#endif
