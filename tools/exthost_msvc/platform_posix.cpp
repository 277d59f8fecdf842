// The host's system layer on Linux and other POSIX systems, so that the
// host's logic runs and is tested where no Windows program can.

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform.h"

namespace exthost_msvc {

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

}  // namespace exthost_msvc

int main(int argc, char **argv)
{
    return HostMain(argc, argv);
}
