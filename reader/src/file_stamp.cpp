// The stamp and the kind of an open file, each read through its descriptor
// with one system call and no change to the stream's position or buffer.

#include "file_stamp.h"

#if defined(_WIN32)

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace kvo {

FileKind KindOfStream(FILE *fp)
{
    struct _stat64 st;
    if (_fstat64(_fileno(fp), &st) != 0) {
        return FILE_KIND_UNKNOWN;
    }
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        return FILE_KIND_DIRECTORY;
    }
    return (st.st_mode & _S_IFMT) == _S_IFREG ? FILE_KIND_REGULAR : FILE_KIND_OTHER;
}

namespace {

// The C runtime's own fstat gives whole seconds only, and a copy over the
// file within the same second would pass unseen; the handle's last write
// time counts 100-nanosecond ticks.

void FromHandleInformation(const BY_HANDLE_FILE_INFORMATION &info, FileIdentity *pIdentity, FileStamp *pStamp)
{
    pIdentity->ullDevice = info.dwVolumeSerialNumber;
    pIdentity->ullIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    pStamp->ullSize = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    pStamp->ullModified = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
    pStamp->ulModifiedFraction = 0;
}

}  // namespace

bool IdentifyStream(FILE *fp, FileIdentity *pIdentity, FileStamp *pStamp)
{
    const intptr_t hRaw = _get_osfhandle(_fileno(fp));
    BY_HANDLE_FILE_INFORMATION info;
    if (hRaw == -1 || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(hRaw), &info)) {
        return false;
    }
    FromHandleInformation(info, pIdentity, pStamp);
    return true;
}

PathState StatOfPath(const char *pszPath, FileIdentity *pIdentity, FileStamp *pStamp)
{
    // No access asked and every sharing granted: the open neither waits for
    // nor stands in the way of a copy or a move onto the path.
    HANDLE h = CreateFileA(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ? PATH_MISSING : PATH_UNKNOWN;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool bKnown = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!bKnown) {
        return PATH_UNKNOWN;
    }
    FromHandleInformation(info, pIdentity, pStamp);
    return PATH_FILE;
}

}  // namespace kvo

#else

#include <errno.h>
#include <sys/stat.h>

#if defined(__GLIBC__) && (defined(__i386__) || defined(__x86_64__))
// fstat() (fstat64 with 64-bit file offsets) is a function of the C library
// only from version 2.33 on, and the library must load on servers with C
// libraries back to 2.17. Up to 2.32 the C library's headers turned every
// fstat() into this call, so every program built then makes it, and every
// later C library keeps it (still the default version in 2.36): it is the
// call an older build of this library would make, into the same struct
// stat64 layout. The layout's version is _STAT_VER_LINUX, which newer
// headers no longer define: 3 on i386, 1 on x86-64. A raw fstat system
// call would do as well but would copy the kernel's structure layout by
// hand.
extern "C" int __fxstat64(int nVersion, int fd, struct stat64 *pStat);
extern "C" int __xstat64(int nVersion, const char *pszPath, struct stat64 *pStat);

namespace {

#if defined(__i386__)
const int STAT_VERSION_LINUX = 3;
#else
const int STAT_VERSION_LINUX = 1;
#endif

int StatOfDescriptor(int fd, struct stat64 *pStat)
{
    return __fxstat64(STAT_VERSION_LINUX, fd, pStat);
}

int StatOfName(const char *pszPath, struct stat64 *pStat)
{
    return __xstat64(STAT_VERSION_LINUX, pszPath, pStat);
}

typedef struct stat64 StatBuffer;

}  // namespace

#else

namespace {

int StatOfDescriptor(int fd, struct stat *pStat)
{
    return fstat(fd, pStat);
}

int StatOfName(const char *pszPath, struct stat *pStat)
{
    return stat(pszPath, pStat);
}

typedef struct stat StatBuffer;

}  // namespace

#endif

namespace kvo {

FileKind KindOfStream(FILE *fp)
{
    const int fd = fileno(fp);
    StatBuffer st;
    if (fd < 0 || StatOfDescriptor(fd, &st) != 0) {
        return FILE_KIND_UNKNOWN;
    }
    if (S_ISDIR(st.st_mode)) {
        return FILE_KIND_DIRECTORY;
    }
    return S_ISREG(st.st_mode) ? FILE_KIND_REGULAR : FILE_KIND_OTHER;
}

namespace {

bool StampOfStat(const StatBuffer &st, FileStamp *pStamp)
{
    if (st.st_size < 0) {
        return false;
    }
    pStamp->ullSize = static_cast<uint64_t>(st.st_size);
    // Nanoseconds where the file system keeps them: a copy over the file
    // within the same second as its previous write still shows, unless it
    // also keeps the length and lands within the same timestamp tick.
    pStamp->ullModified = static_cast<uint64_t>(st.st_mtim.tv_sec);
    pStamp->ulModifiedFraction = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    return true;
}

void IdentityOfStat(const StatBuffer &st, FileIdentity *pIdentity)
{
    pIdentity->ullDevice = static_cast<uint64_t>(st.st_dev);
    pIdentity->ullIndex = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

bool IdentifyStream(FILE *fp, FileIdentity *pIdentity, FileStamp *pStamp)
{
    const int fd = fileno(fp);
    StatBuffer st;
    if (fd < 0 || StatOfDescriptor(fd, &st) != 0) {
        return false;
    }
    IdentityOfStat(st, pIdentity);
    return StampOfStat(st, pStamp);
}

PathState StatOfPath(const char *pszPath, FileIdentity *pIdentity, FileStamp *pStamp)
{
    StatBuffer st;
    if (StatOfName(pszPath, &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PATH_MISSING : PATH_UNKNOWN;
    }
    IdentityOfStat(st, pIdentity);
    return StampOfStat(st, pStamp) ? PATH_FILE : PATH_UNKNOWN;
}

}  // namespace kvo

#endif

namespace kvo {

// The same one system call as IdentifyStream, whose identity is not wanted.
bool StampOfStream(FILE *fp, FileStamp *pStamp)
{
    FileIdentity identity;
    return IdentifyStream(fp, &identity, pStamp);
}

}  // namespace kvo
