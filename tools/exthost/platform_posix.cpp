// The host's system layer on Linux and other POSIX systems.

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform.h"

#if defined(EXTHOST_OLD_GLIBC)
// A game server's machine may run a glibc as old as 2.17, where the loader
// calls live in libdl.so.2; since 2.34 they are in libc.so.6 under a new
// version, which an older glibc refuses. The first versions of these names
// are still defined by both (libc.so.6 keeps them for old programs, and
// the stub libdl.so.2 of a new glibc names their versions), and the loader
// takes a versioned symbol from any object loaded, so binding to them and
// needing libdl.so.2 runs on either.
#if defined(__i386__)
__asm__(".symver dlopen, dlopen@GLIBC_2.1");
__asm__(".symver dlsym, dlsym@GLIBC_2.0");
__asm__(".symver dlclose, dlclose@GLIBC_2.0");
__asm__(".symver dlerror, dlerror@GLIBC_2.0");
#elif defined(__x86_64__)
__asm__(".symver dlopen, dlopen@GLIBC_2.2.5");
__asm__(".symver dlsym, dlsym@GLIBC_2.2.5");
__asm__(".symver dlclose, dlclose@GLIBC_2.2.5");
__asm__(".symver dlerror, dlerror@GLIBC_2.2.5");
#else
#error "EXTHOST_OLD_GLIBC: name the first glibc versions of dlopen, dlsym, dlclose and dlerror for this processor"
#endif
#endif

namespace exthost {

void *Allocate(size_t nBytes)
{
    return malloc(nBytes);
}

void *Reallocate(void *pBlock, size_t nBytes)
{
    return realloc(pBlock, nBytes);
}

void Release(void *pBlock)
{
    free(pBlock);
}

long ReadInput(char *buffer, size_t nBytes)
{
    for (;;) {
        ssize_t nRead = read(STDIN_FILENO, buffer, nBytes);
        if (nRead >= 0) {
            return static_cast<long>(nRead);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

bool Write(Stream stream, const char *data, size_t nBytes)
{
    const int fd = stream == kStderr ? STDERR_FILENO : STDOUT_FILENO;
    while (nBytes > 0) {
        ssize_t nWritten = write(fd, data, nBytes);
        if (nWritten < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += nWritten;
        nBytes -= static_cast<size_t>(nWritten);
    }
    return true;
}

bool FormatV(char *buffer, size_t size, const char *fmt, va_list ap, size_t *pWritten)
{
    int nLen = vsnprintf(buffer, size, fmt, ap);
    if (nLen < 0) {
        buffer[0] = '\0';
        *pWritten = 0;
        return true;
    }
    if (static_cast<size_t>(nLen) >= size) {
        *pWritten = size - 1;
        return false;
    }
    *pWritten = static_cast<size_t>(nLen);
    return true;
}

void *OpenLibrary(const char *path, char *reason, size_t reasonSize)
{
    // dlopen searches its path for a name without a slash.
    char *pszLocal = nullptr;
    if (strchr(path, '/') == nullptr) {
        size_t nLen = strlen(path);
        pszLocal = static_cast<char *>(malloc(nLen + 3));
        if (pszLocal == nullptr) {
            snprintf(reason, reasonSize, "out of memory");
            return nullptr;
        }
        memcpy(pszLocal, "./", 2);
        memcpy(pszLocal + 2, path, nLen + 1);
    }
    // The server binds every symbol at load, so a missing one shows at once.
    void *library = dlopen(pszLocal != nullptr ? pszLocal : path, RTLD_NOW | RTLD_LOCAL);
    free(pszLocal);
    if (library == nullptr) {
        const char *pszReason = dlerror();
        snprintf(reason, reasonSize, "%s", pszReason != nullptr ? pszReason : "unknown error");
    }
    return library;
}

void *FindSymbol(void *library, const char *name)
{
    return dlsym(library, name);
}

void CloseLibrary(void *library)
{
    dlclose(library);
}

void ExitNow(int status)
{
    _exit(status);
}

}  // namespace exthost
