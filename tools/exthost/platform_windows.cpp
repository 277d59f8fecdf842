// The host's system layer on Windows: kernel32.dll and msvcrt.dll alone. No
// Windows or MSVC header exists on the build machine, so the few functions
// used are declared here from their documented signatures. The program is
// built by clang for Microsoft's C++ ABI (start_windows.cpp); the host
// tests of the mingw build link the same layer.

#include "platform.h"
#include "unexpected.h"

#if !defined(_WIN32)
#error "platform_windows.cpp is the Windows system layer: build platform_posix.cpp elsewhere"
#endif

extern "C" {

// kernel32.dll: stdcall, as every Windows API function.
__declspec(dllimport) void *__stdcall LoadLibraryA(const char *lpLibFileName);
__declspec(dllimport) void *__stdcall GetProcAddress(void *hModule, const char *lpProcName);
__declspec(dllimport) int __stdcall FreeLibrary(void *hLibModule);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
__declspec(dllimport) unsigned long __stdcall FormatMessageA(unsigned long dwFlags, const void *lpSource,
                                                             unsigned long dwMessageId, unsigned long dwLanguageId,
                                                             char *lpBuffer, unsigned long nSize, va_list *Arguments);

// msvcrt.dll: cdecl.
__declspec(dllimport) int __cdecl _read(int fd, void *buffer, unsigned int count);
__declspec(dllimport) int __cdecl _write(int fd, const void *buffer, unsigned int count);
// Returns -1 when the text does not fit, and then leaves it unterminated.
__declspec(dllimport) int __cdecl _vsnprintf(char *buffer, size_t count, const char *format, va_list ap);
__declspec(dllimport) void *__cdecl malloc(size_t size);
__declspec(dllimport) void *__cdecl realloc(void *block, size_t size);
__declspec(dllimport) void __cdecl free(void *block);
__declspec(dllimport) void __cdecl _exit(int status);

}  // extern "C"

namespace {

const unsigned long FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
const unsigned long FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// _read and _write take an unsigned int count; larger requests go in parts.
const size_t MAX_IO_CHUNK = 1u << 30;

size_t Length(const char *psz)
{
    size_t nLen = 0;
    while (psz[nLen] != '\0') {
        ++nLen;
    }
    return nLen;
}

// Writes "error N" into reason, for a failure the system cannot describe.
void ErrorNumber(unsigned long dwError, char *reason, size_t reasonSize)
{
    char szDigits[16];
    size_t nDigits = 0;
    do {
        szDigits[nDigits++] = static_cast<char>('0' + dwError % 10);
        dwError /= 10;
    } while (dwError != 0);
    const char PREFIX[] = "error ";
    size_t nPos = 0;
    for (size_t i = 0; PREFIX[i] != '\0' && nPos + 1 < reasonSize; ++i) {
        reason[nPos++] = PREFIX[i];
    }
    while (nDigits > 0 && nPos + 1 < reasonSize) {
        reason[nPos++] = szDigits[--nDigits];
    }
    reason[nPos] = '\0';
}

}  // namespace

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
    int nRead = _read(0, buffer, static_cast<unsigned int>(nBytes < MAX_IO_CHUNK ? nBytes : MAX_IO_CHUNK));
    return nRead < 0 ? -1 : static_cast<long>(nRead);
}

bool Write(Stream stream, const char *data, size_t nBytes)
{
    while (nBytes > 0) {
        unsigned int nChunk = static_cast<unsigned int>(nBytes < MAX_IO_CHUNK ? nBytes : MAX_IO_CHUNK);
        int nWritten = _write(static_cast<int>(stream), data, nChunk);
        if (nWritten <= 0) {
            return false;
        }
        data += nWritten;
        nBytes -= static_cast<size_t>(nWritten);
    }
    return true;
}

bool FormatV(char *buffer, size_t size, const char *fmt, va_list ap, size_t *pWritten)
{
    // Room for the terminator that _vsnprintf leaves out when the text
    // fills the count exactly or is cut.
    buffer[size - 1] = '\0';
    int nLen = _vsnprintf(buffer, size - 1, fmt, ap);
    if (nLen < 0) {
        *pWritten = Length(buffer);
        return false;
    }
    buffer[nLen] = '\0';
    *pWritten = static_cast<size_t>(nLen);
    return true;
}

void *OpenLibrary(const char *path, char *reason, size_t reasonSize)
{
    // LoadLibrary searches its path for a name without a directory.
    bool bBare = true;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            bBare = false;
            break;
        }
    }
    char *pszLocal = nullptr;
    if (bBare) {
        size_t nLen = Length(path);
        pszLocal = static_cast<char *>(malloc(nLen + 3));
        if (pszLocal == nullptr) {
            ErrorNumber(8, reason, reasonSize);  // ERROR_NOT_ENOUGH_MEMORY
            return nullptr;
        }
        pszLocal[0] = '.';
        pszLocal[1] = '\\';
        for (size_t i = 0; i <= nLen; ++i) {
            pszLocal[i + 2] = path[i];
        }
    }
    void *library = LoadLibraryA(pszLocal != nullptr ? pszLocal : path);
    unsigned long dwError = GetLastError();
    free(pszLocal);
    if (library == nullptr) {
        unsigned long nLen = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                            dwError, 0, reason, static_cast<unsigned long>(reasonSize), nullptr);
        while (nLen > 0 && (reason[nLen - 1] == '\n' || reason[nLen - 1] == '\r')) {
            reason[--nLen] = '\0';
        }
        if (nLen == 0) {
            ErrorNumber(dwError, reason, reasonSize);
        }
    }
    return library;
}

void *FindSymbol(void *library, const char *name)
{
    return GetProcAddress(library, name);
}

void CloseLibrary(void *library)
{
    FreeLibrary(library);
}

void ExitNow(int status)
{
    _exit(status);
    for (;;) {
    }
}

}  // namespace exthost
