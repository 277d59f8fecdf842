#ifndef KVO_TESTS_SUPPORT_MEMORY_FILE_H
#define KVO_TESTS_SUPPORT_MEMORY_FILE_H

// A read-only stream over bytes in memory that behaves as a stream over a
// regular file does: a seek to any position at or past the end succeeds and
// reads there find end of file (fmemopen refuses such a seek instead), and
// its buffer has a file system's block size. A reader takes it with Adopt,
// so that a fuzzer need not write and open a file per input. It can also
// fail one of its reads, as a dying disk or a file cut short in place does.
// glibc only (fopencookie).

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <memory>

// Like the model, the stream is the harness, not the code under test: a
// fuzzer must not steer by its branches.
#if defined(__clang__)
#define KVO_MEMORY_FILE_CODE __attribute__((no_sanitize("coverage")))
#else
#define KVO_MEMORY_FILE_CODE
#endif

namespace kvo_test {

// One read of the stream that fails: the Nth read call from when it was
// armed. How it fails: with the stream's error flag (the call reports EIO),
// or short (the call finds the end of the file, as one cut short there).
struct ReadFault {
    enum Mode { FAIL_ERROR, FAIL_SHORT };

    Mode mode = FAIL_ERROR;
    uint64_t ullReads = 0;   // read calls so far
    uint64_t ullFailAt = 0;  // the call that fails, counted as ullReads; 0: none
    bool bFailed = false;    // whether it came

    KVO_MEMORY_FILE_CODE void Arm(Mode failMode, uint64_t ullNth)
    {
        mode = failMode;
        ullFailAt = ullReads + ullNth;
        bFailed = false;
    }
    KVO_MEMORY_FILE_CODE void Disarm() { ullFailAt = 0; }
};

namespace memory_file_detail {

struct Cookie {
    const uint8_t *pData;
    size_t nSize;
    off64_t llPos;
    ReadFault *pFault;
};

KVO_MEMORY_FILE_CODE inline ssize_t Read(void *pCookie, char *pBuf, size_t nCount)
{
    Cookie *c = static_cast<Cookie *>(pCookie);
    if (c->pFault != NULL && ++c->pFault->ullReads == c->pFault->ullFailAt) {
        c->pFault->bFailed = true;
        if (c->pFault->mode == ReadFault::FAIL_SHORT) {
            return 0;
        }
        errno = EIO;
        return -1;
    }
    if (c->llPos >= static_cast<off64_t>(c->nSize)) {
        return 0;
    }
    size_t nLeft = c->nSize - static_cast<size_t>(c->llPos);
    size_t n = nCount < nLeft ? nCount : nLeft;
    memcpy(pBuf, c->pData + c->llPos, n);
    c->llPos += static_cast<off64_t>(n);
    return static_cast<ssize_t>(n);
}

KVO_MEMORY_FILE_CODE inline int Seek(void *pCookie, off64_t *pllOffset, int nWhence)
{
    Cookie *c = static_cast<Cookie *>(pCookie);
    off64_t llBase = nWhence == SEEK_SET ? 0 : nWhence == SEEK_CUR ? c->llPos : static_cast<off64_t>(c->nSize);
    off64_t llTo = llBase + *pllOffset;
    if (llTo < 0) {
        return -1;
    }
    c->llPos = llTo;
    *pllOffset = llTo;
    return 0;
}

KVO_MEMORY_FILE_CODE inline int Close(void *pCookie)
{
    std::unique_ptr<Cookie> owned(static_cast<Cookie *>(pCookie));
    return 0;
}

}  // namespace memory_file_detail

// The bytes, and the fault when one is given, must outlive the stream. Null
// when the C library cannot make one.
KVO_MEMORY_FILE_CODE inline FILE *OpenMemoryFile(const uint8_t *pData, size_t nSize, ReadFault *pFault = NULL)
{
    using namespace memory_file_detail;
    std::unique_ptr<Cookie> cookie = std::make_unique<Cookie>(Cookie{pData, nSize, 0, pFault});
    cookie_io_functions_t io = {Read, NULL, Seek, Close};
    FILE *fp = fopencookie(cookie.get(), "rb", io);
    if (fp == NULL) {
        return NULL;
    }
    cookie.release();
    // As on a file system with 4 KiB blocks, which is where the reader's
    // choices of what to read in one go are made for.
    setvbuf(fp, NULL, _IOFBF, 4096);
    return fp;
}

}  // namespace kvo_test

#endif
