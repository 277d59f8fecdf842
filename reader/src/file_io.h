#ifndef KVO_FILE_IO_H
#define KVO_FILE_IO_H

// The few stream calls whose portable forms are too narrow or too slow for
// the reader: 32-bit builds have a 32-bit long, yet every 32-bit offset must
// position correctly; bytes are read without taking the stream's lock, which
// the reader never shares between threads.

#include <stdint.h>
#include <stdio.h>

namespace kvo {

inline bool SeekAbsolute(FILE *fp, uint32_t ulOffset)
{
#if defined(_WIN32)
    return _fseeki64(fp, static_cast<long long>(ulOffset), SEEK_SET) == 0;
#else
    static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");
    return fseeko(fp, static_cast<off_t>(ulOffset), SEEK_SET) == 0;
#endif
}

inline bool SeekEnd(FILE *fp)
{
#if defined(_WIN32)
    return _fseeki64(fp, 0, SEEK_END) == 0;
#else
    return fseeko(fp, 0, SEEK_END) == 0;
#endif
}

inline long long Tell(FILE *fp)
{
#if defined(_WIN32)
    return _ftelli64(fp);
#else
    return static_cast<long long>(ftello(fp));
#endif
}

inline int GetByte(FILE *fp)
{
#if defined(_WIN32)
    return getc(fp);
#else
    return getc_unlocked(fp);
#endif
}

inline size_t ReadBytes(unsigned char *pBuf, size_t nCount, FILE *fp)
{
#if defined(_WIN32)
    return fread(pBuf, 1, nCount, fp);
#else
    return fread_unlocked(pBuf, 1, nCount, fp);
#endif
}

// Clears the stream's error and its end of file, only where one is set: a
// read that fails after it is known by the flag, and a read where the last
// one met the end is made again (glibc keeps answering end of file until the
// flag is cleared).
inline void ClearError(FILE *fp)
{
#if defined(_WIN32)
    if (ferror(fp) != 0 || feof(fp) != 0) {
        clearerr(fp);
    }
#else
    if (ferror_unlocked(fp) != 0 || feof_unlocked(fp) != 0) {
        clearerr_unlocked(fp);
    }
#endif
}

inline bool HasError(FILE *fp)
{
#if defined(_WIN32)
    return ferror(fp) != 0;
#else
    return ferror_unlocked(fp) != 0;
#endif
}

}  // namespace kvo

#endif
