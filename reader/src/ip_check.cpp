// The load-time check of a database file: cheap enough for every load, yet
// it tells an admin about the files that would make every lookup wrong or
// empty (an empty or cut-short file, a text file, a directory, a header of
// random bytes).

#include "ip_check.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <sys/stat.h>
#endif

#include "file_io.h"
#include "file_stamp.h"
#include "number_text.h"
#include "qqwry_format.h"

namespace {

// The fault texts name the sizes in words.
static_assert(HEADER_LENGTH == 8, "the faults speak of an 8-byte header");
static_assert(INDEX_LENGTH == 7, "the faults speak of 7-byte records");

// False, with the fault written for the caller; every fault path returns
// through here.
bool Fault(char *pszFault, size_t nMaxFault, const char *pszFormat, ...)
{
    if (pszFault != NULL && nMaxFault > 0) {
        va_list args;
        va_start(args, pszFormat);
        vsnprintf(pszFault, nMaxFault, pszFormat, args);
        va_end(args);
        pszFault[nMaxFault - 1] = '\0';
    }
    return false;
}

using kvo::Decimal;

uint32_t Le32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool CheckIpDataHeader(const unsigned char *pHeader, size_t nHeaderBytes, uint64_t ullFileSize, char *pszFault,
                       size_t nMaxFault)
{
    char szSize[24];
    const char *pszSize = Decimal(ullFileSize, szSize, sizeof(szSize));
    if (ullFileSize < static_cast<uint64_t>(HEADER_LENGTH)) {
        return Fault(pszFault, nMaxFault, "it is %s bytes long, shorter than its 8-byte header", pszSize);
    }
    if (pHeader == NULL || nHeaderBytes < static_cast<size_t>(HEADER_LENGTH)) {
        return Fault(pszFault, nMaxFault, "its header cannot be read");
    }
    const uint32_t ulFirst = Le32(pHeader + HEADER_FIRST_INDEX);
    const uint32_t ulLast = Le32(pHeader + HEADER_LAST_INDEX);
    if (ulFirst < static_cast<uint32_t>(HEADER_LENGTH)) {
        return Fault(pszFault, nMaxFault, "its index starts inside its 8-byte header (at 0x%lX)",
                     static_cast<unsigned long>(ulFirst));
    }
    if (ulLast < ulFirst) {
        return Fault(pszFault, nMaxFault, "its index ends (0x%lX) before it starts (0x%lX)",
                     static_cast<unsigned long>(ulLast), static_cast<unsigned long>(ulFirst));
    }
    // 64-bit sums: an index near 2^32 must not wrap back inside the file.
    if (static_cast<uint64_t>(ulLast) + INDEX_LENGTH > ullFileSize) {
        return Fault(pszFault, nMaxFault, "its index lies outside the file (%s bytes)", pszSize);
    }
    if ((ulLast - ulFirst) % INDEX_LENGTH != 0) {
        return Fault(pszFault, nMaxFault, "its index (0x%lX to 0x%lX) is not a whole number of 7-byte records",
                     static_cast<unsigned long>(ulFirst), static_cast<unsigned long>(ulLast));
    }
    return true;
}

bool CheckIpDataFile(const char *pszFileName, char *pszFault, size_t nMaxFault)
{
    if (pszFileName == NULL) {
        return Fault(pszFault, nMaxFault, "no path was given");
    }
#if defined(_WIN32)
    struct _stat64 st;
    if (_stat64(pszFileName, &st) != 0) {
        const int nError = errno;
        if (nError == ENOENT) {
            return Fault(pszFault, nMaxFault, "it cannot be found");
        }
        return Fault(pszFault, nMaxFault, "it cannot be examined (%s)", strerror(nError));
    }
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        return Fault(pszFault, nMaxFault, IP_CHECK_DIRECTORY_FAULT);
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        return Fault(pszFault, nMaxFault, "it is not a regular file");
    }
#endif

    FILE *fp = fopen(pszFileName, "rb");
    if (fp == NULL) {
        const int nError = errno;
        if (nError == ENOENT) {
            return Fault(pszFault, nMaxFault, "it cannot be found");
        }
        return Fault(pszFault, nMaxFault, "it cannot be opened for reading (%s)", strerror(nError));
    }
    const bool bSound = CheckIpDataStream(fp, pszFault, nMaxFault);
    fclose(fp);
    return bSound;
}

bool CheckIpDataStream(FILE *fp, char *pszFault, size_t nMaxFault)
{
    if (fp == NULL) {
        return Fault(pszFault, nMaxFault, "no file was opened");
    }
    // The C library of Linux opens a directory for reading and fails only
    // its reads; Windows will not open one, but tells a device apart from a
    // file only by asking. Elsewhere a stream that cannot seek is no
    // regular file, and a device is known by what it reads as.
    const kvo::FileKind kind = kvo::KindOfStream(fp);
    if (kind == kvo::FILE_KIND_DIRECTORY) {
        return Fault(pszFault, nMaxFault, IP_CHECK_DIRECTORY_FAULT);
    }
#if defined(_WIN32)
    if (kind == kvo::FILE_KIND_OTHER) {
        return Fault(pszFault, nMaxFault, "it is not a regular file");
    }
#endif
    const bool bSized = kvo::SeekEnd(fp);
    const long long llSize = bSized ? kvo::Tell(fp) : -1;
    if (llSize < 0 || !kvo::SeekAbsolute(fp, 0)) {
        return Fault(pszFault, nMaxFault, "it is not a regular file");
    }
    // The stream may be a reader's, with a failed read behind it; the check
    // judges the read it makes itself.
    clearerr(fp);
    unsigned char aHeader[HEADER_LENGTH];
    const size_t nRead = fread(aHeader, 1, sizeof(aHeader), fp);
    if (ferror(fp) != 0) {
        const int nError = errno;
        clearerr(fp);
        return Fault(pszFault, nMaxFault, "its header cannot be read (%s)", strerror(nError != 0 ? nError : EIO));
    }
    return CheckIpDataHeader(aHeader, nRead, static_cast<uint64_t>(llSize), pszFault, nMaxFault);
}

void FormatIpDataDamage(char *pszMessage, size_t nMaxLength, const char *pszFileName, const char *pszFault)
{
    if (pszMessage == NULL || nMaxLength == 0) {
        return;
    }
    snprintf(pszMessage, nMaxLength, IP_CHECK_DAMAGED_FORMAT, pszFileName != NULL ? pszFileName : "",
             pszFault != NULL ? pszFault : "");
    pszMessage[nMaxLength - 1] = '\0';
}

bool DataOffsetInside(uint64_t ullDataOffset, uint64_t ullIndexStart)
{
    return ullDataOffset >= static_cast<uint64_t>(HEADER_LENGTH) &&
           ullDataOffset + static_cast<uint64_t>(IP_LENGTH + 1) <= ullIndexStart;
}

void FormatDataOffsetOutside(char *pszFault, size_t nMaxFault, uint64_t ullDataOffset, uint64_t ullIndexStart)
{
    // An index that starts inside the header fails the header's check first.
    const uint64_t ullLast = ullIndexStart > 0 ? ullIndexStart - 1 : 0;
    Fault(pszFault, nMaxFault, "data offset 0x%llX lies outside the data area (0x8 to 0x%llX)",
          static_cast<unsigned long long>(ullDataOffset), static_cast<unsigned long long>(ullLast));
}
